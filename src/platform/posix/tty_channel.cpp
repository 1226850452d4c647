#include "platform/posix/tty_channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "console/failure.hpp"

namespace vx::posix {

using console::RuntimeFailure;
using console::TerminalGone;

namespace {

using namespace std::chrono_literals;

// However long a peer takes, the hand-back gives up after this.
constexpr Millis HandBackLimit = 1s;

// What the signal handlers reach: flags and the write end of a self-pipe
// that wakes a waiting poll(2), and for faults the hand-back below. Nothing
// else is shared with them.
volatile std::sig_atomic_t signalled = 0;  // some handler ran since the last look
volatile std::sig_atomic_t fatalSignal = 0;
volatile std::sig_atomic_t stopAsked = 0;  // the signal to stop by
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
HandBack faultHandBack;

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
// Stop as Ctrl-Z does, unless whoever ran us ignores them (so that a job in
// the background may use the terminal).
constexpr std::array backgroundSignals = {SIGTTIN, SIGTTOU};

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
        case SIGTTIN:
        case SIGTTOU:
            stopAsked = sig;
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
    if (faultHandBack.armed == 0) return;
    faultHandBack.armed = 0;
    const auto slot = static_cast<std::size_t>(faultHandBack.slot);
    const int flags = ::fcntl(faultHandBack.outFd, F_GETFL);
    if (flags >= 0) ::fcntl(faultHandBack.outFd, F_SETFL, flags | O_NONBLOCK);
    [[maybe_unused]] const auto n =
        ::write(faultHandBack.outFd, faultHandBack.bytes[slot].data(), faultHandBack.length[slot]);
    if (flags >= 0) ::fcntl(faultHandBack.outFd, F_SETFL, flags);
    ::tcsetattr(faultHandBack.inFd, TCSANOW, &faultHandBack.modes);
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
    for (const int sig : backgroundSignals) install(sig, onSignal, true);
}

// A job in the background may still set the modes and write the hand-back
// while SIGTTOU is blocked; what came meanwhile is dropped with the stop.
class TtouBlocked {
  public:
    TtouBlocked() noexcept {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::pthread_sigmask(SIG_BLOCK, &ttou, &previous_);
    }
    ~TtouBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TtouBlocked(const TtouBlocked&) = delete;
    TtouBlocked& operator=(const TtouBlocked&) = delete;

  private:
    sigset_t previous_{};
};

void closeWakePipe() {
    ::close(wakeRead);
    ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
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

Millis steadyNow() {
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
constexpr auto RawInputOff = static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                   IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
constexpr auto RawLocalOff = static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
constexpr auto RawLocalOn = static_cast<tcflag_t>(ISIG | NOFLSH);

termios rawFrom(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~RawInputOff;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~RawLocalOff;
    raw.c_lflag |= RawLocalOn;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Whether the modes read back are raw: tcsetattr succeeds when it made any
// of the changes, and a terminal may keep some of its own.
bool isRaw(const termios& modes) {
    return (modes.c_iflag & RawInputOff) == 0 && (modes.c_oflag & OPOST) == 0 &&
           (modes.c_lflag & RawLocalOff) == 0 && (modes.c_lflag & RawLocalOn) == RawLocalOn &&
           (modes.c_cflag & (CSIZE | PARENB)) == CS8 && modes.c_cc[VMIN] == 1 &&
           modes.c_cc[VTIME] == 0;
}

// Writes what it can within `limit`, whether or not the descriptor blocks.
void writeWithin(int fd, std::string_view bytes, Millis limit) noexcept {
    const int flags = ::fcntl(fd, F_GETFL);
    const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (blocking) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const Millis until = steadyNow() + limit;
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || steadyNow() >= until) break;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, timeoutMs(until - steadyNow()));
    }
    if (blocking) ::fcntl(fd, F_SETFL, flags);
}

// The bytes a second of a line set to `speed` (8 bits, a start and a stop
// bit), 0 for the speeds that tell nothing: 38400, the default of every
// pseudo-terminal, and above.
std::size_t bytesPerSecond(speed_t speed) {
    struct Rate {
        speed_t speed;
        std::size_t baud;
    };
    constexpr std::array<Rate, 15> rates = {{
        {B50, 50},
        {B75, 75},
        {B110, 110},
        {B134, 134},
        {B150, 150},
        {B200, 200},
        {B300, 300},
        {B600, 600},
        {B1200, 1200},
        {B1800, 1800},
        {B2400, 2400},
        {B4800, 4800},
        {B9600, 9600},
        {B19200, 19200},
        {B0, 0},
    }};
    for (const Rate& r : rates) {
        if (r.speed == speed) return r.baud / 10;
    }
    return 0;
}

// The device numbers of the pseudo-terminals' slave sides (136 to 143).
constexpr unsigned UnixPtySlaveMajor = 136;

// A poll(2) timeout: none for no limit, whole milliseconds up to a minute.
int pollTimeout(std::optional<Millis> timeout) {
    if (!timeout) return -1;
    return timeoutMs(*timeout);
}

}  // namespace

TtyChannel::TtyChannel(int inFd, int outFd) : in_(inFd), out_(outFd) {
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
    faultHandBack.inFd = in_;
    faultHandBack.outFd = out_;
    faultHandBack.modes = saved_;
    installHandlers();
    try {
        enterRaw();
    } catch (const RuntimeFailure&) {
        // A channel never made has no destructor to undo what it set up.
        removeHandlers();
        closeWakePipe();
        throw;
    }
    readLineRate();
}

void TtyChannel::readLineRate() {
    termios modes{};
    if (::tcgetattr(out_, &modes) == 0) backlog_.setRate(bytesPerSecond(::cfgetospeed(&modes)));
    // A pseudo-terminal's queue always reads empty (what waits is on the
    // other side's): not asked at every frame for nothing.
    struct stat device {};
    askQueue_ = !(::fstat(out_, &device) == 0 && S_ISCHR(device.st_mode) &&
                  major(device.st_rdev) >= UnixPtySlaveMajor &&
                  major(device.st_rdev) < UnixPtySlaveMajor + 8);
}

TtyChannel::~TtyChannel() {
    giveBack({});
    removeHandlers();
    closeWakePipe();
}

void TtyChannel::enterRaw() {
    const termios raw = rawFrom(saved_);
    {
        const TtouBlocked inTheBackground;
        // TCSANOW, not TCSAFLUSH: keys typed ahead stay in the queue.
        const bool set = ::tcsetattr(in_, TCSANOW, &raw) == 0;
        const int error = errno;
        termios taken{};
        if (!set || ::tcgetattr(in_, &taken) != 0 || !isRaw(taken)) {
            // Keys would echo and wait for Enter: put back what came, and say so.
            ::tcsetattr(in_, TCSANOW, &saved_);
            throw RuntimeFailure(set ? "the terminal refuses raw mode: it keeps echo or line mode"
                                     : std::string("the terminal refuses raw mode: ") +
                                           std::strerror(error));
        }
    }
    raw_ = true;
    faultHandBack.armed = 1;
}

Millis TtyChannel::now() {
    return steadyNow();
}

void TtyChannel::handBack(std::string_view bytes) noexcept {
    giveBack(bytes);
}

void TtyChannel::giveBack(std::string_view bytes) noexcept {
    if (!raw_) return;
    raw_ = false;
    faultHandBack.armed = 0;
    // Best effort, and bounded: the terminal may be gone already, or its
    // peer may have stopped reading.
    const TtouBlocked inTheBackground;
    writeWithin(out_, bytes, HandBackLimit);
    ::tcsetattr(in_, TCSANOW, &saved_);
}

void TtyChannel::keepHandBack(std::string_view bytes) {
    const auto current = static_cast<std::size_t>(faultHandBack.slot);
    if (std::string_view(faultHandBack.bytes[current].data(), faultHandBack.length[current]) ==
        bytes)
        return;
    // Written into the slot not in use, then switched to in one store.
    const std::size_t next = 1 - current;
    const std::size_t length = std::min(bytes.size(), faultHandBack.bytes[next].size());
    std::memcpy(faultHandBack.bytes[next].data(), bytes.data(), length);
    faultHandBack.length[next] = length;
    faultHandBack.slot = static_cast<std::sig_atomic_t>(next);
}

TerminalSize TtyChannel::size() {
    winsize size{};
    if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return {size.ws_row, size.ws_col};
    }
    return {};
}

ChannelEvents TtyChannel::events() {
    ChannelEvents events;
    // No system call unless a handler ran.
    if (signalled == 0) return events;
    signalled = 0;
    drainWakePipe();
    if (fatalSignal != 0) throw TerminalGone{fatalSignal};
    if (stopAsked != 0) events.stop = true;
    if (continued != 0) {
        // Stopped and continued behind our back (SIGSTOP): the shell may
        // have changed the modes and the screen.
        continued = 0;
        enterRaw();
        events.repaint = true;
    }
    if (resized != 0) {
        resized = 0;
        events.resized = true;
    }
    return events;
}

void TtyChannel::stop() {
    const int sig = stopAsked != 0 ? static_cast<int>(stopAsked) : SIGTSTP;
    struct sigaction ours {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(sig, &byDefault, &ours);
    ::raise(sig);  // stops here until SIGCONT
    ::sigaction(sig, &ours, nullptr);
    // What the hand-back itself set off (SIGTTOU in the background) is no
    // second stop.
    stopAsked = 0;
    continued = 0;
    enterRaw();
    readLineRate();
}

void TtyChannel::gone() const {
    // A hang-up usually brings SIGHUP along; die by it when it came.
    throw TerminalGone{fatalSignal};
}

void TtyChannel::write(std::string_view bytes) {
    // One frame, written whole: short writes and interruptions go on where
    // they stopped, so no escape sequence is left half sent; only a signal
    // that ends the run cuts it short, and the restore that follows starts
    // with ESC, which ends any sequence cut short. A stop asked for meanwhile
    // (SIGTTOU, writing from the background) cuts it short too: the repaint
    // after the stop sends all of it again.
    // The clock is read only for a line slow enough to be counted.
    if (backlog_.rate() != 0) backlog_.wrote(bytes.size(), now());
    while (!bytes.empty()) {
        if (fatalSignal != 0) throw TerminalGone{fatalSignal};
        const auto n = ::write(out_, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            if (stopAsked != 0) return;
            continue;
        }
        if (errno == EAGAIN) {
            waitWritable();
            continue;
        }
        gone();
    }
}

std::optional<std::size_t> TtyChannel::unsent() {
    // A pseudo-terminal at its usual speed: nothing to ask at each frame.
    if (!askQueue_ && backlog_.rate() == 0) return 0;
    int queued = 0;
    if (askQueue_ && (::ioctl(out_, TIOCOUTQ, &queued) != 0 || queued < 0)) queued = 0;
    const std::size_t counted = backlog_.rate() != 0 ? backlog_.unsent(now()) : 0;
    return std::max(static_cast<std::size_t>(queued), counted);
}

void TtyChannel::waitWritable() {
    // A peer that stops reading must not keep us from ending by a signal.
    std::array<pollfd, 2> fds = {{{out_, POLLOUT, 0}, {wakeRead, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) return;
        gone();
    }
    // The flags stay for events(); only the wake-up is taken.
    if ((fds[1].revents & POLLIN) != 0) drainWakePipe();
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) gone();
}

bool TtyChannel::waitReadable(std::optional<Millis> timeout) {
    std::array<pollfd, 2> fds = {{{in_, POLLIN, 0}, {wakeRead, POLLIN, 0}}};
    // The wake-up pipe only ends a wait; a look that does not wait needs
    // the keyboard alone (the handlers' flags tell the rest).
    const int ms = pollTimeout(timeout);
    const nfds_t count = ms == 0 ? 1 : fds.size();
    const int ready = ::poll(fds.data(), count, ms);
    if (ready < 0) {
        if (errno == EINTR) return false;
        gone();
    }
    if ((fds[0].revents & POLLIN) != 0) return true;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone();
    return false;
}

std::size_t TtyChannel::read(std::span<char> buffer) {
    const auto n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    // End of input or EIO: whoever ran us has gone.
    gone();
}

}  // namespace vx::posix
