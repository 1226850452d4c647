#include "platform/posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "console/failure.hpp"

namespace vx::posix {

using ansi::ProbeReply;
using ansi::probeRequest;
using console::RuntimeFailure;
using console::TerminalGone;

namespace {

using namespace std::chrono_literals;

// Ctrl-L: the terminal repaints; no screen sees it.
constexpr std::string_view RepaintKey = "\x0c";
// However long a peer takes, the hand-back gives up after this.
constexpr Millis HandBackLimit = 1s;

// What the signal handlers reach: flags and the write end of a self-pipe
// that wakes a waiting poll(2), and for faults the hand-back below. Nothing
// else is shared with them.
volatile std::sig_atomic_t signalled = 0;  // some handler ran since the last look
volatile std::sig_atomic_t fatalSignal = 0;
volatile std::sig_atomic_t stopAsked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
int wakeRead = -1;
int wakeWrite = -1;

// What a fault handler needs to hand the terminal back on its own, prepared
// in advance: the modes, and the restore bytes in two slots, so that a fault
// while one is rewritten still finds the other whole.
struct HandBack {
    volatile std::sig_atomic_t armed = 0;  // raw mode is on
    int inFd = -1;
    int outFd = -1;
    termios modes{};
    std::array<std::array<char, 256>, 2> bytes{};
    std::array<std::size_t, 2> length{};
    volatile std::sig_atomic_t slot = 0;
};
HandBack handBack;

// Signals whose default action ends the process and that come from outside:
// they end the run, the terminal is handed back on the way out, and the
// process then dies by the signal. The real-time signals join them.
constexpr std::array endingSignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// Faults of the program itself: nothing may unwind, so the handler hands the
// terminal back with async-signal-safe calls and lets the default action
// (a core dump) follow.
constexpr std::array faultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::array jobSignals = {SIGTSTP, SIGCONT, SIGWINCH};

std::array<struct sigaction, NSIG> previousActions{};
std::array<bool, NSIG> installed{};

void wake() {
    signalled = 1;
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(wakeWrite, &byte, 1);
}

extern "C" void onSignal(int sig) {
    const int savedErrno = errno;
    switch (sig) {
        case SIGTSTP:
            stopAsked = 1;
            break;
        case SIGCONT:
            continued = 1;
            break;
        case SIGWINCH:
            resized = 1;
            break;
        default:
            fatalSignal = sig;
            break;
    }
    wake();
    errno = savedErrno;
}

// One write that cannot block, so a peer that stops reading cannot hold a
// dying process; the modes are set back whatever became of it.
void handBackNow() {
    if (handBack.armed == 0) return;
    handBack.armed = 0;
    const auto slot = static_cast<std::size_t>(handBack.slot);
    const int flags = ::fcntl(handBack.outFd, F_GETFL);
    if (flags >= 0) ::fcntl(handBack.outFd, F_SETFL, flags | O_NONBLOCK);
    [[maybe_unused]] const auto n =
        ::write(handBack.outFd, handBack.bytes[slot].data(), handBack.length[slot]);
    if (flags >= 0) ::fcntl(handBack.outFd, F_SETFL, flags);
    ::tcsetattr(handBack.inFd, TCSANOW, &handBack.modes);
}

extern "C" void onFault(int sig) {
    handBackNow();
    // The default action (a core dump) takes over once this handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(sig, &byDefault, nullptr);
    ::raise(sig);
}

void install(int sig, void (*handler)(int), bool keepIgnored) {
    const auto index = static_cast<std::size_t>(sig);
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal must cut poll and sleep short so it is seen.
    action.sa_flags = 0;
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) return;
    // Ignored by whoever ran us (nohup, a background job): left so.
    if (keepIgnored && previous.sa_handler == SIG_IGN) return;
    previousActions[index] = previous;
    installed[index] = ::sigaction(sig, &action, nullptr) == 0;
}

void installHandlers() {
    for (const int sig : endingSignals) install(sig, onSignal, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, onSignal, true);
    for (const int sig : faultSignals) install(sig, onFault, false);
    for (const int sig : jobSignals) install(sig, onSignal, false);
}

void removeHandlers() {
    for (std::size_t sig = 1; sig < installed.size(); ++sig) {
        if (!installed[sig]) continue;
        ::sigaction(static_cast<int>(sig), &previousActions[sig], nullptr);
        installed[sig] = false;
    }
}

// Reads exactly what the handlers wrote, so no read ever comes back empty.
void drainWakePipe() {
    int queued = 0;
    if (::ioctl(wakeRead, FIONREAD, &queued) != 0) return;
    std::array<char, 64> buffer{};
    while (queued > 0) {
        const auto n = ::read(wakeRead, buffer.data(),
                              std::min(buffer.size(), static_cast<std::size_t>(queued)));
        if (n <= 0) break;
        queued -= static_cast<int>(n);
    }
}

Millis now() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int timeoutMs(Millis left) {
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// Raw mode set in full, whatever the terminal came in with (a board may hand
// over a pseudo-terminal in line mode with echo): no echo, no line editing,
// no flow control, no CR-to-LF, 8-bit, no output processing. ISIG stays, so
// Ctrl-C, Ctrl-Z and Ctrl-\ work as in any terminal program; NOFLSH keeps
// the line's own flush on those from eating the hand-back that follows.
termios rawFrom(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Writes what it can within `limit`, whether or not the descriptor blocks.
void writeWithin(int fd, std::string_view bytes, Millis limit) noexcept {
    const int flags = ::fcntl(fd, F_GETFL);
    const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (blocking) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const Millis until = now() + limit;
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN || now() >= until) break;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, timeoutMs(until - now()));
    }
    if (blocking) ::fcntl(fd, F_SETFL, flags);
}

}  // namespace

Terminal::Terminal(Encoding encoding, ColorMode colors, int inFd, int outFd, CursorDialect cursor,
                   Blanking blanking)
    : in_(inFd),
      out_(outFd),
      cursor_(cursor),
      blanking_(blanking),
      decoder_(encoding),
      renderer_(encoding, colors, cursor, blanking) {
    if (::tcgetattr(in_, &saved_) != 0) throw RuntimeFailure("standard input is no terminal");
    std::array<int, 2> pipeEnds{};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw RuntimeFailure("cannot create the wake-up pipe");
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    signalled = 0;
    fatalSignal = 0;
    stopAsked = 0;
    continued = 0;
    resized = 0;
    handBack.inFd = in_;
    handBack.outFd = out_;
    handBack.modes = saved_;
    readSize();
    prepareHandBack();
    installHandlers();
    enterRaw();
}

Terminal::~Terminal() {
    restore();
    removeHandlers();
    ::close(wakeRead);
    ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

void Terminal::enterRaw() {
    const termios raw = rawFrom(saved_);
    // TCSANOW, not TCSAFLUSH: keys typed ahead stay in the queue.
    ::tcsetattr(in_, TCSANOW, &raw);
    raw_ = true;
    handBack.armed = 1;
    // Autowrap goes off with the next frame, in the same write.
    started_ = false;
}

void Terminal::restore() noexcept {
    if (!raw_) return;
    raw_ = false;
    handBack.armed = 0;
    // Best effort, and bounded: the terminal may be gone already, or its
    // peer may have stopped reading.
    std::string bytes;
    try {
        bytes = probeCleanup_ + renderer_.restore();
    } catch (...) {
        // Out of memory: the one prepared for the fault handler will do.
        const auto slot = static_cast<std::size_t>(handBack.slot);
        bytes.assign(handBack.bytes[slot].data(), handBack.length[slot]);
    }
    writeWithin(out_, bytes, HandBackLimit);
    ::tcsetattr(in_, TCSANOW, &saved_);
}

void Terminal::prepareHandBack() {
    const std::string bytes = probeCleanup_ + renderer_.restore();
    const auto current = static_cast<std::size_t>(handBack.slot);
    if (std::string_view(handBack.bytes[current].data(), handBack.length[current]) == bytes) return;
    // Written into the slot not in use, then switched to in one store.
    const std::size_t next = 1 - current;
    const std::size_t length = std::min(bytes.size(), handBack.bytes[next].size());
    std::memcpy(handBack.bytes[next].data(), bytes.data(), length);
    handBack.length[next] = length;
    handBack.slot = static_cast<std::sig_atomic_t>(next);
}

ProbeAnswer Terminal::probeEncoding(Millis limit) {
    ProbeReply reply;
    const Millis start = now();
    writeAll(probeRequest());
    const Millis until = start + limit;
    std::array<char, 4096> buffer{};
    // A flood of keys ends the wait: they are kept, the answer is not.
    while (!reply.complete() && reply.keyBytes() < buffer.size()) {
        checkSignals();
        const Millis left = until - now();
        if (left <= 0ms) break;
        if (waitReadable(timeoutMs(left))) reply.feed(readAvailable(buffer));
    }
    ProbeAnswer answer;
    if (reply.complete()) {
        answer.encoding = reply.encoding();
        answer.roundTrip = now() - start;
        answer.repeats = reply.repeats();
        repeat_ = answer.repeats ? Repeat::Rep : Repeat::Never;
    }
    probeCleanup_ = reply.cleanup();
    typedEarly_ += reply.takeKeys();
    prepareHandBack();
    return answer;
}

void Terminal::useEncoding(Encoding encoding, ColorMode colors, Millis escapeWait) {
    decoder_ = KeyDecoder(encoding, escapeWait);
    renderer_ = Renderer(encoding, colors, cursor_, blanking_, repeat_);
    readSize();
    if (!typedEarly_.empty()) decoder_.feed(typedEarly_, now());
    typedEarly_.clear();
}

void Terminal::readSize() {
    winsize size{};
    int rows = Screen::Rows;
    int columns = Screen::Columns;
    if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    renderer_.setSize(rows, columns);
}

void Terminal::checkSignals() {
    // No system call unless a handler ran.
    if (signalled == 0) return;
    signalled = 0;
    drainWakePipe();
    if (fatalSignal != 0) throw TerminalGone{fatalSignal};
    if (stopAsked != 0) {
        stopAsked = 0;
        suspend();
    }
    if (continued != 0) {
        // Stopped and continued behind our back (SIGSTOP): the shell may
        // have changed the modes and the screen.
        continued = 0;
        resume();
    }
    if (resized != 0) {
        resized = 0;
        readSize();
        renderer_.forget();
        repaint();
    }
}

void Terminal::suspend() {
    restore();
    struct sigaction ours {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &ours);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
    continued = 0;
    resume();
}

void Terminal::resume() {
    enterRaw();
    readSize();
    renderer_.forget();
    repaint();
}

void Terminal::repaint() {
    if (painted_) writeFrame(renderer_.render(last_));
}

void Terminal::present(const Screen& screen) {
    checkSignals();
    last_ = screen;
    painted_ = true;
    writeFrame(renderer_.render(screen));
}

void Terminal::gone() const {
    // A hang-up usually brings SIGHUP along; die by it when it came.
    throw TerminalGone{fatalSignal};
}

void Terminal::writeFrame(std::string frame) {
    if (frame.empty()) return;
    if (!started_) {
        // The modes of the run lead the first frame after entering it.
        frame.insert(0, Renderer::start());
        frame.insert(0, probeCleanup_);
        probeCleanup_.clear();
        started_ = true;
    }
    writeAll(frame);
    prepareHandBack();
}

void Terminal::writeAll(std::string_view bytes) {
    // One frame, written whole: short writes and interruptions go on where
    // they stopped, so no escape sequence is left half sent; only a signal
    // that ends the run cuts it short, and the restore that follows starts
    // with ESC, which ends any sequence cut short.
    while (!bytes.empty()) {
        if (fatalSignal != 0) throw TerminalGone{fatalSignal};
        const auto n = ::write(out_, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            waitWritable();
            continue;
        }
        gone();
    }
}

void Terminal::waitWritable() {
    // A peer that stops reading must not keep us from ending by a signal.
    std::array<pollfd, 2> fds = {{{out_, POLLOUT, 0}, {wakeRead, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) return;
        gone();
    }
    // The flags stay for checkSignals(); only the wake-up is taken.
    if ((fds[1].revents & POLLIN) != 0) drainWakePipe();
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) gone();
}

bool Terminal::waitReadable(int timeout) {
    std::array<pollfd, 2> fds = {{{in_, POLLIN, 0}, {wakeRead, POLLIN, 0}}};
    // The wake-up pipe only ends a wait; a look that does not wait needs
    // the keyboard alone (the handlers' flags tell the rest).
    const nfds_t count = timeout == 0 ? 1 : fds.size();
    const int ready = ::poll(fds.data(), count, timeout);
    if (ready < 0) {
        if (errno == EINTR) return false;
        gone();
    }
    if ((fds[0].revents & POLLIN) != 0) return true;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone();
    return false;
}

std::string_view Terminal::readAvailable(std::array<char, 4096>& buffer) {
    const auto n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) return {buffer.data(), static_cast<std::size_t>(n)};
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
    // End of input or EIO: whoever ran us has gone.
    gone();
}

std::string Terminal::takeKey() {
    bool repaintAsked = false;
    std::string key = decoder_.next();
    // However many Ctrl-L came together, one repaint answers them.
    for (; key == RepaintKey; key = decoder_.next()) repaintAsked = true;
    if (repaintAsked) {
        renderer_.forget();
        repaint();
    }
    if (keyReport_ >= 0 && (repaintAsked || !key.empty())) {
        [[maybe_unused]] const auto n = ::write(keyReport_, "k", 1);
    }
    return key;
}

void Terminal::reportKeysTo(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    keyReport_ = fd;
}

void Terminal::settlePending() {
    // The rest of a pending Esc's window, blocked in poll(2): what follows
    // within it makes it a longer key, and nothing else is read meanwhile.
    const auto first = decoder_.deadline();
    if (!first) return;
    std::array<char, 4096> buffer{};
    while (!decoder_.hasKey() && decoder_.pending()) {
        const Millis t = now();
        const Millis until = std::min(*first, *decoder_.deadline());
        if (t >= until) break;
        const bool readable = waitReadable(timeoutMs(until - t));
        checkSignals();
        if (readable) decoder_.feed(readAvailable(buffer), now());
    }
    decoder_.tick(now());
}

std::string Terminal::pollKey() {
    checkSignals();
    // Keys already decoded go first; the rest wait in the terminal's own
    // bounded queue instead of piling up here when a caller floods us.
    if (std::string key = takeKey(); !key.empty()) return key;
    if (waitReadable(0)) {
        std::array<char, 4096> buffer{};
        decoder_.feed(readAvailable(buffer), now());
    }
    decoder_.tick(now());
    settlePending();
    return takeKey();
}

std::string Terminal::waitKey() {
    std::array<char, 4096> buffer{};
    for (;;) {
        checkSignals();
        decoder_.tick(now());
        if (std::string key = takeKey(); !key.empty()) return key;
        // Sleep until a byte or a signal comes; only a pending Esc sets a
        // limit, after which it is the Esc key.
        int timeout = -1;
        if (const auto deadline = decoder_.deadline()) timeout = timeoutMs(*deadline - now());
        if (waitReadable(timeout)) decoder_.feed(readAvailable(buffer), now());
    }
}

}  // namespace vx::posix
