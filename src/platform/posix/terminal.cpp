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

#include "console/failure.hpp"

namespace vx::posix {

using console::RuntimeFailure;
using console::TerminalGone;

namespace {

// What the signal handlers reach: flags and the write end of a self-pipe
// that wakes a waiting poll(2). Nothing else is shared with them.
volatile std::sig_atomic_t fatalSignal = 0;
volatile std::sig_atomic_t stopAsked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
int wakeRead = -1;
int wakeWrite = -1;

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
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

constexpr std::array<int, 7> handledSignals = {SIGINT,  SIGTERM, SIGQUIT, SIGHUP,
                                               SIGTSTP, SIGCONT, SIGWINCH};
std::array<struct sigaction, handledSignals.size()> previousActions{};

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal must cut poll and sleep short so it is seen.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        sigaction(handledSignals[i], &action, &previousActions[i]);
    }
}

void removeHandlers() {
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        sigaction(handledSignals[i], &previousActions[i], nullptr);
    }
}

void drainWakePipe() {
    std::array<char, 64> buffer{};
    while (::read(wakeRead, buffer.data(), buffer.size()) > 0) {
    }
}

KeyDecoder::Millis now() {
    return std::chrono::duration_cast<KeyDecoder::Millis>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Raw mode set in full, whatever the terminal came in with (a board may hand
// over a pseudo-terminal in line mode with echo): no echo, no line editing,
// no flow control, no CR-to-LF, 8-bit, no output processing. ISIG stays, so
// Ctrl-C, Ctrl-Z and Ctrl-\ work as in any terminal program.
termios rawFrom(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

Terminal::Terminal(Encoding encoding, ColorMode colors, int inFd, int outFd,
                   CursorDialect cursor, Blanking blanking)
    : in_(inFd), out_(outFd), decoder_(encoding), renderer_(encoding, colors, cursor, blanking) {
    if (::tcgetattr(in_, &saved_) != 0) throw RuntimeFailure("standard input is no terminal");
    std::array<int, 2> pipeEnds{};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw RuntimeFailure("cannot create the wake-up pipe");
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    fatalSignal = 0;
    stopAsked = 0;
    continued = 0;
    resized = 0;
    installHandlers();
    enterRaw();
    readSize();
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
    writeAll(Renderer::start());
}

void Terminal::restore() noexcept {
    if (!raw_) return;
    raw_ = false;
    // Best effort: the terminal may be gone already, and a signal during
    // this write must not stop it either.
    const std::string bytes = renderer_.restore();
    std::size_t done = 0;
    for (int attempts = 0; done < bytes.size() && attempts < 8; ++attempts) {
        const auto n = ::write(out_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        }
    }
    ::tcsetattr(in_, TCSANOW, &saved_);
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
    if (painted_) writeAll(renderer_.render(last_));
}

void Terminal::present(const Screen& screen) {
    checkSignals();
    last_ = screen;
    painted_ = true;
    writeAll(renderer_.render(screen));
}

void Terminal::gone() const {
    // A hang-up usually brings SIGHUP along; die by it when it came.
    throw TerminalGone{fatalSignal};
}

void Terminal::writeAll(std::string_view bytes) {
    // One frame, written whole: short writes and interruptions go on where
    // they stopped, so no escape sequence is left half sent.
    while (!bytes.empty()) {
        const auto n = ::write(out_, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            // A peer that stops reading must not keep us from dying by a
            // signal; the restore that follows starts with ESC, which ends
            // any sequence cut short.
            if (fatalSignal != 0) throw TerminalGone{fatalSignal};
            continue;
        }
        if (errno == EAGAIN) {
            pollfd writable{out_, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        gone();
    }
}

void Terminal::readAvailable() {
    std::array<char, 4096> buffer{};
    const auto n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) {
        decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), now());
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of input or EIO: whoever ran us has gone.
    gone();
}

std::string Terminal::pollKey() {
    checkSignals();
    // Keys already decoded go first; the rest wait in the terminal's own
    // bounded queue instead of piling up here when a caller floods us.
    if (decoder_.hasKey()) return decoder_.next();
    pollfd input{in_, POLLIN, 0};
    if (::poll(&input, 1, 0) > 0) {
        if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone();
        if ((input.revents & POLLIN) != 0) readAvailable();
    }
    decoder_.tick(now());
    return decoder_.next();
}

std::string Terminal::waitKey() {
    for (;;) {
        checkSignals();
        decoder_.tick(now());
        if (decoder_.hasKey()) return decoder_.next();
        // Sleep until a byte or a signal comes; only a pending Esc sets a
        // limit, after which it is the Esc key.
        int timeout = -1;
        if (const auto deadline = decoder_.deadline()) {
            timeout = static_cast<int>(std::max<long long>(0, (*deadline - now()).count()));
        }
        std::array<pollfd, 2> fds = {{{in_, POLLIN, 0}, {wakeRead, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            gone();
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone();
        if ((fds[0].revents & POLLIN) != 0) readAvailable();
    }
}

}  // namespace vx::posix
