// The terminal on a real pseudo-terminal: the test holds the other side,
// typing keys and reading back what the program sends.
#include "platform/posix/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "platform/posix/pacer.hpp"

namespace vx::posix {
using namespace vx::console;
namespace {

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
        Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
        termios raw{};
        ::tcgetattr(slave, &raw);
        EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
        EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl-C, Ctrl-Z still signal
        EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(output(), "\x1b[?7l");  // autowrap off for the run
    }
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(output(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST_F(TerminalTest, KeysTypedAheadAreKeptOldestFirst) {
    type("ab\x1b[A");
    Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
    EXPECT_EQ(terminal.waitKey(), "a");
    EXPECT_EQ(terminal.pollKey(), "b");
    EXPECT_EQ(terminal.waitKey(), keys::Up);
    EXPECT_EQ(terminal.pollKey(), "");
    type("\r\n");  // no CR-to-LF translation: one Enter
    EXPECT_EQ(terminal.waitKey(), keys::Enter);
    EXPECT_EQ(terminal.pollKey(), "");
}

TEST_F(TerminalTest, LoneEscArrivesAfterItsWait) {
    Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
    type("\x1b");
    EXPECT_EQ(terminal.waitKey(), keys::Esc);
}

TEST_F(TerminalTest, FramesAreWrittenAndTheCursorEndsBelowTheScreen) {
    {
        Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
        output();
        Screen screen;
        screen.hideCursor();
        screen.placeCursor(3, 1);
        screen.writeText("hello");
        terminal.present(screen);
        const std::string frame = output();
        EXPECT_NE(frame.find("hello"), std::string::npos);
        screen.placeCursor(3, 6);
        screen.writeText("!");
        terminal.present(screen);
        EXPECT_EQ(output(), "\x1b[3;6H!");
    }
    EXPECT_EQ(output(), "\x1b[0m\x1b[3H\r\n\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST_F(TerminalTest, HangUpEndsTheRun) {
    Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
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

class TerminalSignal : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignal, EndsTheWaitWithThatSignal) {
    Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
    ::raise(GetParam());
    try {
        terminal.waitKey();
        FAIL() << "waitKey returned after a signal";
    } catch (const TerminalGone& gone) {
        EXPECT_EQ(gone.cause, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Fatal, TerminalSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGQUIT, SIGHUP),
                         [](const auto& info) -> std::string {
                             switch (info.param) {
                                 case SIGINT: return "SIGINT";
                                 case SIGTERM: return "SIGTERM";
                                 case SIGQUIT: return "SIGQUIT";
                                 case SIGHUP: return "SIGHUP";
                                 default: return "Signal" + std::to_string(info.param);
                             }
                         });

TEST_F(TerminalTest, ResizeRepaintsOnlyTheRowsTheTerminalHas) {
    Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
    Screen screen;
    screen.hideCursor();
    screen.placeCursor(25, 1);
    screen.writeText("bottom");
    terminal.present(screen);
    EXPECT_NE(output().find("bottom"), std::string::npos);
    setSize(24, 80);
    ::raise(SIGWINCH);
    EXPECT_EQ(terminal.pollKey(), "");
    const std::string repaint = output();
    EXPECT_EQ(repaint.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_EQ(repaint.find("bottom"), std::string::npos);
    EXPECT_EQ(repaint.find("\x1b[25"), std::string::npos);
}

// Ctrl-Z in a child on the pty: stopped, the modes are the shell's again;
// continued, raw mode is back and the screen is repainted.
TEST_F(TerminalTest, StopHandsTheTerminalBackAndContinueRepaints) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own whose parent, the test, stands outside it: not
        // orphaned, so SIGTSTP stops it, whoever started the tests.
        ::setpgid(0, 0);
        try {
            Terminal terminal(Encoding::Utf8, ColorMode::Bright, slave, slave);
            Screen screen;
            screen.hideCursor();
            screen.placeCursor(2, 1);
            screen.writeText("shown");
            terminal.present(screen);
            ::raise(SIGTSTP);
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

TEST(TerminalSetup, RefusesWhatIsNoTerminal) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_THROW(Terminal(Encoding::Utf8, ColorMode::Bright, ends[0], ends[1]), RuntimeFailure);
    ::close(ends[0]);
    ::close(ends[1]);
}

extern "C" void ignoreAlarm(int) {}

TEST(SleepingPacerTest, SignalDuringAPauseReachesTheCheck) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;
    struct sigaction previous {};
    ::sigaction(SIGALRM, &action, &previous);
    itimerval timer{};
    timer.it_value.tv_usec = 2000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    struct Woken {};
    SleepingPacer pacer([] { throw Woken{}; });
    EXPECT_THROW(pacer.pause(1'000'000), Woken);  // ten seconds, cut short
    ::sigaction(SIGALRM, &previous, nullptr);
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
