// The terminal on a real pseudo-terminal: the test holds the other side,
// typing keys and reading back what the program sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ansi/ansi_terminal.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "platform/posix/pacer.hpp"
#include "platform/posix/tty_channel.hpp"

namespace vx::posix {
using namespace vx::console;
using namespace vx::ansi;
using namespace std::chrono_literals;
using namespace std::string_literals;
namespace {

// A test name for a signal: SIGINT, or RT5 for SIGRTMIN + 5.
std::string signalName(int signal) {
    if (signal >= SIGRTMIN) return "RT" + std::to_string(signal - SIGRTMIN);
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? "SIG"s + abbreviation : "Signal" + std::to_string(signal);
}

// The program's side of the pty, as main builds it.
struct Tty {
    explicit Tty(int in, int out, const TerminalProfile& profile = {})
        : channel(in, out), terminal(channel, profile) {}
    // One that probe() will ask.
    Tty(int in, int out, const TerminalEnvironment& environment)
        : channel(in, out), terminal(channel, environment) {}
    TtyChannel channel;
    AnsiTerminal terminal;
};

// A CP437 locale, so that the answer shows in the profile.
constexpr TerminalEnvironment Cp437Locale{Encoding::Cp437, nullptr, nullptr};

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        setSize(25, 80);
        // Handed over the way a board may: line mode with echo.
        termios cooked{};
        ::tcgetattr(slave, &cooked);
        cooked.c_lflag |= ECHO | ICANON | ISIG;
        cooked.c_iflag |= ICRNL | IXON;
        ::tcsetattr(slave, TCSANOW, &cooked);
        ::tcgetattr(slave, &before);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        ::close(slave);
    }

    void setSize(unsigned short rows, unsigned short columns) {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        ::ioctl(master, TIOCSWINSZ, &size);
    }
    // A frame with `text` at column 1 of `row` and the cursor hidden.
    static Screen textAt(int row, std::string_view text) {
        Screen screen;
        screen.hideCursor();
        screen.placeCursor(row, 1);
        screen.writeText(text);
        return screen;
    }
    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the program sent, until it has been quiet for a moment.
    std::string output() const {
        std::string out;
        pollfd readable{master, POLLIN, 0};
        while (::poll(&readable, 1, 100) > 0 && (readable.revents & POLLIN) != 0) {
            char buffer[4096];
            const auto n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    int master = -1;
    int slave = -1;
    termios before{};
};

TEST_F(TerminalTest, SetsRawModeInFullAndHandsTheModesBack) {
    {
        Tty tty(slave, slave);
        termios raw{};
        ::tcgetattr(slave, &raw);
        EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
        EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl-C, Ctrl-Z still signal
        EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // Ctrl-C typed in a burst must not flush the hand-back away.
        EXPECT_NE(raw.c_lflag & NOFLSH, 0u);
        EXPECT_EQ(output(), "");  // autowrap goes off with the first frame
    }
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(output(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

// A terminal whose driver keeps some modes as they were and still reports
// success (Linux locks them with TIOCSLCKTRMIOS): the run would echo every
// key, or wait for Enter. It is refused, and left as it came.
struct Locked {
    const char* name;
    tcflag_t input;
    tcflag_t local;
};

class TerminalLocked : public TerminalTest, public ::testing::WithParamInterface<Locked> {};

TEST_P(TerminalLocked, IsRefusedAndLeftAsItCame) {
    termios lock{};
    lock.c_iflag = GetParam().input;
    lock.c_lflag = GetParam().local;
    if (::ioctl(slave, TIOCSLCKTRMIOS, &lock) != 0) {
        GTEST_SKIP() << "locking a terminal's modes needs CAP_SYS_ADMIN: " << std::strerror(errno);
    }
    struct sigaction handler {};
    ::sigaction(SIGTERM, nullptr, &handler);
    try {
        TtyChannel channel(slave, slave);
        ADD_FAILURE() << "the run went on outside raw mode";
    } catch (const RuntimeFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("refuses raw mode"), std::string::npos)
            << failure.what();
    }
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    struct sigaction left {};
    ::sigaction(SIGTERM, nullptr, &left);
    EXPECT_EQ(left.sa_handler, handler.sa_handler) << "a signal handler stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminalLocked,
                         ::testing::Values(Locked{"Echo", 0, ECHO}, Locked{"LineMode", 0, ICANON},
                                           Locked{"CrToLf", ICRNL, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, KeysTypedAheadAreKeptOldestFirst) {
    type("ab\x1b[A");
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    EXPECT_EQ(terminal.waitKey(), "a");
    EXPECT_EQ(terminal.pollKey(), "b");
    EXPECT_EQ(terminal.waitKey(), keys::Up);
    EXPECT_EQ(terminal.pollKey(), "");
    type("\r\n");  // no CR-to-LF translation: one Enter
    EXPECT_EQ(terminal.waitKey(), keys::Enter);
    EXPECT_EQ(terminal.pollKey(), "");
}

// The tty's timed wait ends at the Esc's limit, at a wait and at a poll
// (what comes within it is the byte terminal's rule, tested on virtual time).
TEST_F(TerminalTest, LoneEscArrivesAfterItsWait) {
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    type("\x1b");
    EXPECT_EQ(terminal.waitKey(), keys::Esc);
    type("\x1b");
    EXPECT_EQ(terminal.pollKey(), keys::Esc);
}

TEST_F(TerminalTest, FramesAreWrittenAndTheCursorEndsBelowTheScreen) {
    {
        Tty tty(slave, slave);
        AnsiTerminal& terminal = tty.terminal;
        output();
        Screen screen = textAt(3, "hello");
        terminal.present(screen);
        const std::string frame = output();
        // Autowrap off for the run, in the first frame's own write.
        EXPECT_EQ(frame.rfind("\x1b[?7l\x1b[0m\x1b[2J", 0), 0u) << frame;
        EXPECT_NE(frame.find("hello"), std::string::npos);
        screen.placeCursor(3, 6);
        screen.writeText("!");
        terminal.present(screen);
        EXPECT_EQ(output(), "\x1b[3;6H!");
    }
    EXPECT_EQ(output(), "\x1b[0m\x1b[3H\r\n\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST_F(TerminalTest, HangUpEndsTheRun) {
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    ::close(master);
    master = -1;
    try {
        terminal.waitKey();
        FAIL() << "waitKey returned after a hang-up";
    } catch (const TerminalGone& gone) {
        EXPECT_EQ(gone.cause, 0);
    }
    EXPECT_THROW(terminal.pollKey(), TerminalGone);
}

// The signals that end a process by default and come from outside: each
// ends the wait, and the run unwinds with it.
class TerminalSignal : public TerminalTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        // Whatever the test runner was started with, the signal is live here.
        ::signal(GetParam(), SIG_DFL);
    }
};

TEST_P(TerminalSignal, EndsTheWaitWithThatSignal) {
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    ::raise(GetParam());
    try {
        terminal.waitKey();
        FAIL() << "waitKey returned after a signal";
    } catch (const TerminalGone& gone) {
        EXPECT_EQ(gone.cause, GetParam());
    }
}

TEST_P(TerminalSignal, EndsAnAnimationAtItsNextPoll) {
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    SleepingPacer pacer([&terminal] { terminal.checkEvents(); });
    ::raise(GetParam());
    try {
        pacer.pause(100);
        terminal.pollKey();
        FAIL() << "the animation went on after a signal";
    } catch (const TerminalGone& gone) {
        EXPECT_EQ(gone.cause, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Fatal, TerminalSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGALRM,
                                           SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                           SIGPOLL, SIGSTKFLT, SIGPWR, SIGRTMIN, SIGRTMIN + 5,
                                           SIGRTMAX),
                         [](const auto& info) { return signalName(info.param); });

TEST_F(TerminalTest, ASignalIgnoredByWhoeverRanUsStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &ignore, &previous);
    {
        Tty tty(slave, slave);
        AnsiTerminal& terminal = tty.terminal;
        ::raise(SIGUSR1);
        EXPECT_EQ(terminal.pollKey(), "");
    }
    struct sigaction after {};
    ::sigaction(SIGUSR1, &previous, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// A fault cannot unwind: the handler itself hands the terminal back, and the
// process still dies by the signal.
class TerminalFault : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalFault, HandsTheTerminalBackAndDiesByIt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        Tty tty(slave, slave);
        AnsiTerminal& terminal = tty.terminal;
        terminal.present(textAt(2, "shown"));
        ::raise(GetParam());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    const std::string out = output();
    const auto frame = out.find("shown");
    ASSERT_NE(frame, std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[0m\x1b[2H\r\n\x1b[?7h\x1b[0 q\x1b[?25h", frame), std::string::npos)
        << testing::PrintToString(out);
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(Faults, TerminalFault,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
                                           SIGSYS),
                         [](const auto& info) { return signalName(info.param); });

// What the terminal answers to the probe, with keys typed around it; all of
// it is already queued, as from a terminal that answers at once.
struct ProbeCase {
    const char* name;
    std::string typed;
    std::optional<Encoding> answer;
    std::vector<std::string> keys;
};

class TerminalProbe : public TerminalTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(TerminalProbe, TakesTheAnswerAndKeepsTheKeys) {
    const ProbeCase& c = GetParam();
    Tty tty(slave, slave, Cp437Locale);
    AnsiTerminal& terminal = tty.terminal;
    type(c.typed);
    const TerminalProfile profile = terminal.probe(50ms);
    EXPECT_EQ(profile.encoding, c.answer.value_or(Encoding::Cp437));
    // Four of the line's round trips where it answered (a loaded machine's
    // pty takes longer than 12.5 ms now and then), the encoding's own otherwise.
    if (c.answer) {
        EXPECT_GE(profile.escapeWait, 50ms);
        EXPECT_LE(profile.escapeWait, 400ms);
    } else {
        EXPECT_EQ(profile.escapeWait, 250ms);
    }
    EXPECT_EQ(output(), probeRequest());
    std::vector<std::string> keys;
    for (std::string key = terminal.pollKey(); !key.empty(); key = terminal.pollKey()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, TerminalProbe,
    ::testing::Values(
        ProbeCase{"Utf8", "\x1b[7;3R\x1b[7;4R", Encoding::Utf8, {}},
        ProbeCase{"EightBit", "\x1b[7;3R\x1b[7;5R", Encoding::Cp437, {}},
        ProbeCase{"KeysAround",
                  "a\x1b[A\x1b[7;3Rb\x1b[7;4R\x1b[1;2R\r",
                  Encoding::Utf8,
                  {"a", std::string(keys::Up), "b", "\0="s, std::string(keys::Enter)}},
        ProbeCase{"NoAnswer", "", std::nullopt, {}},
        ProbeCase{
            "NoAnswerButKeys", "xy\x1bz", std::nullopt, {"x", "y", std::string(keys::Esc), "z"}},
        // A lone ESC when the wait ends began a report the line cut: no Esc
        // for the menu to quit by (nothing is on the screen to answer yet).
        ProbeCase{"CutAfterTheEsc", "x\x1b", std::nullopt, {"x"}},
        // Typed in UTF-8 before the answer said so: read as UTF-8.
        ProbeCase{"KeysReadInTheAnsweredEncoding",
                  "\xc3\xa9\x1b[7;3R\x1b[7;4R",
                  Encoding::Utf8,
                  {"\x82"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, ProbeCleanupLeadsTheFirstFrame) {
    Tty tty(slave, slave, Cp437Locale);
    AnsiTerminal& terminal = tty.terminal;
    type("\x1b[7;3R\x1b[7;5R");
    EXPECT_EQ(terminal.probe(50ms).colors, ColorMode::Bold);
    output();
    Screen screen;
    screen.hideCursor();
    terminal.present(screen);
    const std::string frame = output();
    EXPECT_EQ(frame.rfind("\x1b"
                          "8  \x1b"
                          "8\x1b[?7l\x1b[0m\x1b[2J",
                          0),
              0u)
        << testing::PrintToString(frame);
}

TEST_F(TerminalTest, ProbeWithoutAnswerEndsAtItsLimit) {
    Tty tty(slave, slave, Cp437Locale);
    AnsiTerminal& terminal = tty.terminal;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(terminal.probe(80ms).encoding, Encoding::Cp437);
    // The terminal's clock counts whole milliseconds; a second more is room
    // for a loaded machine, and far below a wait that ignored the limit.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 79ms);
    EXPECT_LT(took, 80ms + 1s);
}

TEST_F(TerminalTest, ProbeAnsweredLateStillCounts) {
    Tty tty(slave, slave, Cp437Locale);
    AnsiTerminal& terminal = tty.terminal;
    std::thread answering([this] {
        std::this_thread::sleep_for(30ms);
        type("\x1b[2;1R");
        std::this_thread::sleep_for(10ms);
        type("\x1b[2;2R");
    });
    const TerminalProfile profile = terminal.probe(2s);
    answering.join();
    EXPECT_EQ(profile.encoding, Encoding::Utf8);
    // Four round trips of the line, and no more than the longest any answer
    // gives.
    EXPECT_GE(profile.escapeWait, 4 * 40ms);
    EXPECT_LE(profile.escapeWait, 400ms);
}

TEST_F(TerminalTest, CtrlLRepaintsAndIsNoKey) {
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    terminal.present(textAt(5, "model"));
    output();
    type("\x0c\x0c\x0cx\x0c");
    EXPECT_EQ(terminal.pollKey(), "x");
    const std::string repaint = output();
    EXPECT_EQ(repaint.rfind("\x1b[0m\x1b[2J", 0), 0u) << testing::PrintToString(repaint);
    EXPECT_EQ(repaint.find("model"), repaint.rfind("model")) << "one repaint for three Ctrl-L";
    EXPECT_EQ(terminal.pollKey(), "");
    EXPECT_NE(output().find("model"), std::string::npos);
}

// A peer that stops reading: the output is a full pipe, blocking or not, and
// the run must still end by a signal, the hand-back giving up in about a
// second.
struct StuckPeer {
    const char* name;
    bool nonBlocking;
    int signal;
};

class TerminalStuckPeer : public TerminalTest, public ::testing::WithParamInterface<StuckPeer> {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        ASSERT_EQ(::pipe(ends), 0);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (::write(ends[1], chunk.data(), chunk.size()) > 0) {
        }
        if (!GetParam().nonBlocking) ::fcntl(ends[1], F_SETFL, 0);
    }
    void TearDown() override {
        ::close(ends[0]);
        ::close(ends[1]);
        TerminalTest::TearDown();
    }
    int ends[2] = {-1, -1};
};

TEST_P(TerminalStuckPeer, CannotKeepTheRunAlive) {
    std::optional<Tty> tty;
    tty.emplace(slave, ends[1]);
    const pthread_t self = ::pthread_self();
    std::thread signalling([&] {
        std::this_thread::sleep_for(100ms);
        ::pthread_kill(self, GetParam().signal);
    });
    const auto start = std::chrono::steady_clock::now();
    int ended = 0;
    Screen screen;
    screen.writeText("a frame that cannot go out");
    try {
        tty->terminal.present(screen);
    } catch (const TerminalGone& gone) {
        ended = gone.cause;
    }
    tty.reset();  // the hand-back, bounded
    const auto took = std::chrono::steady_clock::now() - start;
    signalling.join();
    EXPECT_EQ(ended, GetParam().signal);
    // Not a speed goal: the signal comes at 100 ms, the hand-back tries for a
    // second and then gives up, so the run neither hangs nor drops the
    // hand-back at once.
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 5s);
    std::printf("stuck peer: ended %lld ms after the frame began\n",
                static_cast<long long>(std::chrono::duration_cast<Millis>(took).count()));
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(Output, TerminalStuckPeer,
                         ::testing::Values(StuckPeer{"NonBlockingSigterm", true, SIGTERM},
                                           StuckPeer{"NonBlockingSighup", true, SIGHUP},
                                           StuckPeer{"BlockingSigterm", false, SIGTERM},
                                           StuckPeer{"BlockingSighup", false, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, ResizeRepaintsOnlyTheRowsTheTerminalHas) {
    Tty tty(slave, slave);
    AnsiTerminal& terminal = tty.terminal;
    terminal.present(textAt(25, "bottom"));
    EXPECT_NE(output().find("bottom"), std::string::npos);
    setSize(24, 80);
    ::raise(SIGWINCH);
    EXPECT_EQ(terminal.pollKey(), "");
    const std::string repaint = output();
    EXPECT_EQ(repaint.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_EQ(repaint.find("bottom"), std::string::npos);
    EXPECT_EQ(repaint.find("\x1b[25"), std::string::npos);
}

// Ctrl-Z in a child on the pty, or SIGTTIN or SIGTTOU sent by kill: stopped,
// the modes are the shell's again; continued, raw mode is back and the
// screen is repainted.
class TerminalStop : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalStop, HandsTheTerminalBackAndContinueRepaints) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own whose parent, the test, stands outside it: not
        // orphaned, so SIGTSTP stops it, whoever started the tests.
        ::setpgid(0, 0);
        try {
            Tty tty(slave, slave);
            AnsiTerminal& terminal = tty.terminal;
            terminal.present(textAt(2, "shown"));
            ::kill(::getpid(), GetParam());
            ::_exit(terminal.waitKey() == "q" ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    pid_t waited = 0;
    for (int tries = 0; tries < 200 && waited == 0; ++tries) {
        waited = ::waitpid(child, &status, WUNTRACED | WNOHANG);
        if (waited == 0) ::usleep(10'000);
    }
    if (waited == 0) {
        // An orphaned process group ignores SIGTSTP: nothing to see here.
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        GTEST_SKIP() << "SIGTSTP does not stop an orphaned process group";
    }
    ASSERT_TRUE(WIFSTOPPED(status));
    termios stopped{};
    ::tcgetattr(slave, &stopped);
    EXPECT_EQ(stopped.c_lflag, before.c_lflag);
    const std::string handedBack = output();
    EXPECT_NE(handedBack.find("\x1b[?7h\x1b[0 q\x1b[?25h"), std::string::npos);

    ::kill(child, SIGCONT);
    const std::string resumed = output();
    EXPECT_NE(resumed.find("\x1b[?7l"), std::string::npos);
    EXPECT_NE(resumed.find("shown"), std::string::npos);
    termios raw{};
    ::tcgetattr(slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
    type("q");
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(JobControl, TerminalStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& info) { return signalName(info.param); });

// A signal while the probe waits: the hand-back erases the probe's
// characters (the cent signs) as well.
TEST_F(TerminalTest, ASignalDuringTheProbeLeavesNoProbeCharacter) {
    ::signal(SIGTERM, SIG_DFL);
    int ended = 0;
    {
        Tty tty(slave, slave, Cp437Locale);
        std::thread signalling([] {
            std::this_thread::sleep_for(50ms);
            ::kill(::getpid(), SIGTERM);
        });
        try {
            tty.terminal.probe(2s);
        } catch (const TerminalGone& gone) {
            ended = gone.cause;
        }
        signalling.join();
    }
    EXPECT_EQ(ended, SIGTERM);
    const std::string out = output();
    EXPECT_EQ(out.rfind(probeRequest(), 0), 0u);
    EXPECT_NE(out.find("\x1b"
                       "8    \x1b"
                       "8",
                       probeRequest().size()),
              std::string::npos)
        << testing::PrintToString(out);
}

// A pseudo-terminal's own queue always reads empty; a speed set on it below
// its default (a host that keeps a modem caller's rate) tells what the line
// has not carried yet, so frames are skipped rather than queued.
TEST_F(TerminalTest, ASpeedSetOnTheLineTellsWhatItHasNotCarried) {
    for (const auto& [speed, slow] :
         {std::pair<speed_t, bool>{B38400, false}, std::pair<speed_t, bool>{B2400, true}}) {
        termios line{};
        ::tcgetattr(slave, &line);
        ::cfsetospeed(&line, speed);
        ::tcsetattr(slave, TCSANOW, &line);
        TtyChannel channel(slave, slave);
        channel.write(std::string(240, 'x'));
        const std::size_t unsent = channel.unsent().value_or(0);
        if (slow) {
            EXPECT_GT(unsent, 200u);  // a second's worth at 240 bytes a second
        } else {
            EXPECT_EQ(unsent, 0u);
        }
        output();
    }
}

TEST(TerminalSetup, RefusesWhatIsNoTerminal) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_THROW(TtyChannel(ends[0], ends[1]), RuntimeFailure);
    ::close(ends[0]);
    ::close(ends[1]);
}

extern "C" void ignoreAlarm(int) {}

TEST(SleepingPacerTest, SignalDuringAPauseReachesTheCheck) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;
    struct sigaction previous {};
    ::sigaction(SIGALRM, &action, &previous);
    struct Woken {};
    SleepingPacer pacer([] { throw Woken{}; });
    // An alarm at 20 ms and every 2 ms after, so that one comes while the
    // pause sleeps however late a loaded machine begins it.
    itimerval timer{};
    timer.it_value.tv_usec = 20'000;
    timer.it_interval.tv_usec = 2000;
    const auto start = std::chrono::steady_clock::now();
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    EXPECT_THROW(pacer.pause(1'000'000), Woken);
    const auto took = std::chrono::steady_clock::now() - start;
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    // Ten seconds, cut short by the alarm: the check at the end of a whole
    // pause would throw too, but only after them.
    EXPECT_GE(took, 20ms);
    EXPECT_LT(took, 5s);
}

TEST(SleepingPacerTest, ChecksOnceAtTheEnd) {
    int checks = 0;
    SleepingPacer pacer([&checks] { ++checks; });
    pacer.pause(0);
    pacer.pause(10);
    EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace vx::posix
