/*
 * Runs a program in a pseudo-terminal and plays the terminal's side, so tests can type keys and
 * read the screen cell by cell. The constructor sets up the pty and the libvterm emulator, then
 * forks the child. There is no reader thread: output moves when a wait function calls pump(),
 * which takes bytes from the master at the set pace and hands them to feed(). feed() keeps the raw
 * bytes, decodes them and drives the emulator, whose callbacks update cursor state and queue
 * answers for the program. reap() records the child's end once, and the waits use that to stop.
 */
#include "e2e/pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "console/cp437.hpp"
#include "console/palette.hpp"
#include "unit/support/colour_order.hpp"
#include "vexari/settings.hpp"

namespace vx::e2e {
namespace {

// Reads errno, so call it straight after the system call that failed, before another call can
// change it.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Picks the length by range and spreads the bits six at a time over the trailing bytes: U+2588
// becomes E2 96 88. The value is not checked for being a valid code point.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Default colours are tested first, because libvterm marks them with a flag on top of an ordinary
// indexed or RGB value. RGB colours must equal a palette entry exactly; a near match gives
// kOtherColor.
int pcColor(const VTermColor& c, bool foreground, bool boldIsBright, bool bold) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return kDefaultColor;
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int index = c.indexed.idx;
        // The upper 240 entries of the 256-colour palette are not compared by RGB, even if one
        // looks like a PC colour.
        if (index >= 16) return kOtherColor;
        // ANSI-BBS terminals show bold + 30-37 as the bright half.
        if (foreground && boldIsBright && bold && index < 8) index += 8;
        // ANSI and PC numbering swap red with blue and yellow with cyan, hence the table. The
        // index is 0 to 15 here; bold red, for example, has gone from 1 to 9.
        return vx::testing::pcFromAnsi[static_cast<std::size_t>(index)];
    }
    for (std::size_t i = 0; i < vx::console::vgaPalette.size(); ++i) {
        const vx::console::Rgb& vga = vx::console::vgaPalette[i];
        if (vga.r == c.rgb.red && vga.g == c.rgb.green && vga.b == c.rgb.blue) {
            return static_cast<int>(i);
        }
    }
    return kOtherColor;
}

// A pty may accept only part of a write, so the loop goes on with the rest. EINTR and EAGAIN are
// retried at once, so it returns when all bytes are taken and throws on other errors.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            fail("write to the pty");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// mkdtemp replaces the X's in place, so the pattern is a mutable string and afterwards holds the
// real path.
std::filesystem::path freshDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    return pattern;
}

}  // namespace

// Without an explicit decodesCp437, a LANG containing neither "UTF-8" nor "utf8" selects CP437:
// "C.UTF-8" gives UTF-8, plain "C" gives CP437.
PtyTerminal::PtyTerminal(const LaunchOptions& options)
    : rows_(options.rows),
      columns_(options.columns),
      cp437_(options.decodesCp437.value_or(options.lang.find("UTF-8") == std::string::npos &&
                                           options.lang.find("utf8") == std::string::npos)) {
    directory_ = freshDirectory();
    if (options.prepare) options.prepare(directory_);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) < 0) fail("openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    lineBaud_ = options.lineBaud;
    drawBaud_ = options.drawBaud;
    if (lineBaud_ > 0 && options.ptyAtLineSpeed) {
        termios line{};
        ::tcgetattr(slave_, &line);
        // The pty gets one of three nominal speeds: 1200 is set as B2400, 14400 as B38400. The
        // pacing in pump() uses the exact lineBaud_ instead.
        const speed_t speed = lineBaud_ <= 2400 ? B2400 : lineBaud_ <= 9600 ? B9600 : B38400;
        ::cfsetospeed(&line, speed);
        ::cfsetispeed(&line, speed);
        ::tcsetattr(slave_, TCSANOW, &line);
    }
    // Taken after the speed is set and before the fork, so the snapshot includes the line speed
    // but nothing the program changes.
    if (::tcgetattr(slave_, &modesBefore_) < 0) fail("tcgetattr");

    vt_ = vterm_new(rows_, columns_);
    // UTF-8 is on even for CP437 programs, since decoded() has converted their bytes by the time
    // the emulator sees them.
    vterm_set_utf8(vt_, 1);
    answerDelay_ = options.answerDelay;
    if (options.answersQueries) {
        // libvterm calls this from inside vterm_input_write, so answers are queued while feed() is
        // still running. It keeps `this`, so the object has to stay at its address.
        vterm_output_set_callback(
            vt_,
            [](const char* bytes, std::size_t length, void* self) {
                static_cast<PtyTerminal*>(self)->answer({bytes, length});
            },
            this);
    }
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table and not a copy, so the table must outlive the
    // emulator. Being static, it is shared by all terminals; `self` tells them apart.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
            return onTermProp(static_cast<int>(prop), value, self);
        };
        // The end row and column are exclusive. On 80 columns, the cell at 0-based row 2, column 5
        // is recorded as 165.
        c.damage = [](VTermRect rect, void* self) {
            auto& t = *static_cast<PtyTerminal*>(self);
            if (!t.watcher_) return 1;
            for (int r = rect.start_row; r < rect.end_row; ++r) {
                for (int col = rect.start_col; col < rect.end_col; ++col) {
                    t.changed_.push_back(r * t.columns_ + col);
                }
            }
            return 1;
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this the screen layer has no alternate buffer, and the program's switch to the
    // alternate screen would not be shown or reported.
    vterm_screen_enable_altscreen(screen_, 1);
    // Comes after the callbacks are set, so the reset reports the initial cursor properties
    // through onTermProp().
    vterm_screen_reset(screen_, 1);
    // The mirror gets no callbacks: it answers no queries, so the program does not receive a
    // second reply to each one.
    if (options.mirrorBehindLfRelay) {
        relayedVt_ = vterm_new(rows_, columns_);
        vterm_set_utf8(relayedVt_, 1);
        relayedScreen_ = vterm_obtain_screen(relayedVt_);
        vterm_screen_enable_altscreen(relayedScreen_, 1);
        vterm_screen_reset(relayedScreen_, 1);
    }

    // The argument and environment lists are built before the fork, leaving the child little to do
    // before execve. envp and argv point into these strings, so neither vector may change once the
    // pointers are taken.
    std::vector<std::string> environment = {"TERM=" + options.term, "LANG=" + options.lang,
                                            "PATH=/usr/bin:/bin", "HOME=" + directory_.string()};
    for (const auto& entry : options.environment) environment.push_back(entry);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> command = options.command;
    // execve does not search PATH, so the first word of a command has to be a path to the program.
    if (command.empty()) command.emplace_back(VX_BINARY);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string workDir = directory_.string();
    const bool nonBlocking = options.nonBlocking;

    child_ = ::fork();
    if (child_ < 0) fail("fork");
    // The child leaves through _exit, which skips the test runner's exit handlers and does not
    // flush its copied buffers. A failed setup shows up in waitForEnd() as status 126, a failed
    // execve as 127.
    if (child_ == 0) {
        ::close(master_);
        // Starts a new session with the slave as controlling terminal and as stdin, stdout and
        // stderr.
        if (::login_tty(slave_) < 0) ::_exit(126);
        // The signal mask survives execve, so a signal blocked in the runner would stay blocked in
        // the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Every signal as a fresh login has it, whatever the runner ignores.
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        // The fault tests must not leave cores behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The flag belongs to the open terminal and not to one descriptor, so stdin, stderr and
        // the parent's slave_ become non-blocking with stdout.
        if (nonBlocking) ::fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
        if (::chdir(workDir.c_str()) < 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

PtyTerminal::~PtyTerminal() {
    // Once reaped, the process id may belong to another process, so the kill is limited to a child
    // whose end has not been recorded. The wait after it leaves no zombie.
    if (child_ > 0 && !ending_) {
        ::kill(child_, SIGKILL);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (vt_ != nullptr) vterm_free(vt_);
    if (relayedVt_ != nullptr) vterm_free(relayedVt_);
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// The int and void pointer parameters keep vterm.h out of the header. Returning 1 tells libvterm
// that the property was accepted.
int PtyTerminal::onTermProp(int prop, void* value, void* self) {
    auto& t = *static_cast<PtyTerminal*>(self);
    const auto& v = *static_cast<VTermValue*>(value);
    switch (static_cast<VTermProp>(prop)) {
        case VTERM_PROP_CURSORVISIBLE:
            t.cursorVisible_ = v.boolean != 0;
            break;
        case VTERM_PROP_CURSORBLINK:
            t.cursorBlink_ = v.boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            t.cursorShape_ = v.number;
            break;
        case VTERM_PROP_ALTSCREEN:
            t.altScreen_ = v.boolean != 0;
            break;
        default:
            break;
    }
    return 1;
}

void PtyTerminal::send(std::string_view bytes) {
    if (master_ < 0) throw std::logic_error("the terminal is gone");
    writeAll(master_, bytes);
}

// raw_ gets the bytes before decoding. With a watcher, the decoded bytes go in singly, so one
// CP437 byte above 0x7F causes several watcher calls, and calls for incomplete characters can
// carry an empty list.
void PtyTerminal::feed(const char* bytes, std::size_t length) {
    raw_.append(bytes, length);
    const std::string input = decoded({bytes, length});
    if (!watcher_) {
        vterm_input_write(vt_, input.data(), input.size());
    } else {
        for (const char& ch : input) {
            changed_.clear();
            vterm_input_write(vt_, &ch, 1);
            watcher_(changed_);
        }
    }
    if (relayedVt_ == nullptr) return;
    std::string relayed;
    // An existing CR LF becomes CR CR LF, which shows the same. A bare LF also returns the
    // mirror's cursor to the first column, and that is the difference compareRelayed() can catch.
    for (const char ch : input) {
        if (ch == '\n') relayed += '\r';
        relayed += ch;
    }
    vterm_input_write(relayedVt_, relayed.data(), relayed.size());
    compareRelayed();
}

// CP437 maps byte by byte, so a read may end anywhere without losing state. Escape sequences are
// below 0x80 and pass through unchanged. In UTF-8 mode, libvterm joins characters split between
// reads.
std::string PtyTerminal::decoded(std::string_view bytes) const {
    if (!cp437_) return std::string(bytes);
    // The emulator speaks UTF-8; show the raw CP437 bytes as their glyphs.
    std::string utf8;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            utf8 += ch;
        } else {
            appendUtf8(utf8, console::cp437::unicode[byte]);
        }
    }
    return utf8;
}

// Must run when both emulators have taken the same input. The first difference is kept and ends
// all later comparisons, so its byte count marks the end of the read that caused it.
void PtyTerminal::compareRelayed() {
    if (!relayDifference_.empty()) return;
    const std::string at = " after " + std::to_string(raw_.size()) + " bytes";
    VTermPos direct{};
    VTermPos relayed{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &direct);
    vterm_state_get_cursorpos(vterm_obtain_state(relayedVt_), &relayed);
    if (direct.row != relayed.row || direct.col != relayed.col) {
        relayDifference_ =
            "cursor at " + std::to_string(relayed.row + 1) + "," + std::to_string(relayed.col + 1) +
            " not " + std::to_string(direct.row + 1) + "," + std::to_string(direct.col + 1) + at;
        return;
    }
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell a{};
            VTermScreenCell b{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &a);
            vterm_screen_get_cell(relayedScreen_, VTermPos{row, column}, &b);
            // Compares the first character, colours, bold and reverse; other attributes, such as
            // underline, do not count as a difference.
            if (a.chars[0] == b.chars[0] && vterm_color_is_equal(&a.fg, &b.fg) != 0 &&
                vterm_color_is_equal(&a.bg, &b.bg) != 0 && a.attrs.bold == b.attrs.bold &&
                a.attrs.reverse == b.attrs.reverse) {
                continue;
            }
            relayDifference_ = "cell " + std::to_string(row + 1) + "," +
                               std::to_string(column + 1) + " differs" + at;
            return;
        }
    }
}

void PtyTerminal::answer(std::string_view bytes) {
    // The emulator's answers to queries go back to the program as input,
    // late when the line is slow.
    answers_.push_back({std::chrono::steady_clock::now() + answerDelay_, std::string(bytes)});
    sendDueAnswers();
}

// The delay is the same for each answer and the clock is steady, so the queue is in order of due
// time and checking the front is enough.
void PtyTerminal::sendDueAnswers() {
    const auto now = std::chrono::steady_clock::now();
    while (!answers_.empty() && answers_.front().due <= now && master_ >= 0) {
        writeAll(master_, answers_.front().bytes);
        answers_.erase(answers_.begin());
    }
}

// Goes straight to the main emulator: the bytes are taken as UTF-8, do not appear in rawOutput(),
// trigger no watcher call and do not reach the LF relay mirror.
void PtyTerminal::scribble(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

// One step of the waiting loops: it sends due answers, then sleeps or reads for about `wait` at
// most, so the caller can look at the screen again.
void PtyTerminal::pump(Millis wait) {
    sendDueAnswers();
    if (!answers_.empty()) {
        const auto due =
            std::chrono::ceil<Millis>(answers_.front().due - std::chrono::steady_clock::now());
        // Shortens the wait so that the next delayed answer leaves on time; an overdue one gives
        // zero. Rounding up avoids waking just before it is due.
        wait = std::clamp(due, Millis(0), wait);
    }
    if (master_ < 0 || !reading_) {
        // Hung up: nothing to read, so only let the time pass.
        std::this_thread::sleep_for(wait);
        return;
    }
    if (drawBaud_ > 0) {
        pumpDrawing(wait);
        return;
    }
    pollfd p{master_, POLLIN, 0};
    int timeout = static_cast<int>(wait.count());
    std::size_t most = 8192;
    if (lineBaud_ > 0) {
        // The line carries one byte after another: until it is free again,
        // nothing more arrives; then a fiftieth of a second's worth at most.
        const auto now = std::chrono::steady_clock::now();
        // Bytes left unread fill the pty's buffer, and that is how the program comes to feel the
        // slow line.
        if (now < lineFree_) {
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(lineFree_ - now, wait));
            return;
        }
        // Ten bits a byte and fifty pieces a second: 2400 baud gives 4 bytes a read. At 300 baud
        // the division gives 0, so the minimum of 1 keeps output moving.
        most = std::max<std::size_t>(1, static_cast<std::size_t>(lineBaud_) / 10 / 50);
    }
    while (::poll(&p, 1, timeout) > 0 && (p.revents & POLLIN) != 0) {
        std::array<char, 8192> buffer{};
        const ssize_t n = ::read(master_, buffer.data(), most);
        if (n <= 0) break;
        feed(buffer.data(), static_cast<std::size_t>(n));
        timeout = 0;  // take what else is there, then let the caller look
        if (lineBaud_ > 0) {
            // The time the piece occupies the line: 4 bytes at 2400 baud take 16,666 microseconds.
            lineFree_ = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(n * 10'000'000 / lineBaud_);
            break;
        }
    }
}

// Returns after drawing one piece, or when `wait` is over. The line is emptied on each pass, so
// the program is not held back by a full pty; the backlog gathers in undrawn_ instead.
void PtyTerminal::pumpDrawing(Millis wait) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + wait;
    pollfd p{master_, POLLIN, 0};
    for (;;) {
        // What the program wrote leaves the line at once: the client has it.
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
            std::array<char, 8192> buffer{};
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0) break;
            undrawn_.append(buffer.data(), static_cast<std::size_t>(n));
        }
        const auto now = Clock::now();
        if (!undrawn_.empty() && now >= drawFree_) {
            // A fiftieth of a second's worth at a time, its answers with it.
            const std::size_t most =
                std::max<std::size_t>(1, static_cast<std::size_t>(drawBaud_) / 10 / 50);
            const std::size_t n = std::min(undrawn_.size(), most);
            // Bytes reach raw_ here and not when read, so rawOutput() grows at the drawing speed.
            // The erase has to follow, because feed() reads from undrawn_ itself.
            feed(undrawn_.data(), n);
            undrawn_.erase(0, n);
            drawFree_ =
                now + std::chrono::microseconds(static_cast<long long>(n) * 10'000'000 / drawBaud_);
            sendDueAnswers();
            return;
        }
        if (now >= until) return;
        auto next = until;
        // Sleeps until the next piece may be drawn or the wait ends, whichever is sooner; new
        // output wakes the poll early.
        if (!undrawn_.empty()) next = std::min(next, drawFree_);
        ::poll(&p, 1, static_cast<int>(std::chrono::ceil<Millis>(next - now).count()));
    }
}

// The kernel hands over a child's status once, so it is stored in ending_ and later calls return
// true without waiting again. wait4 is used because it also reports the CPU time.
bool PtyTerminal::reap(int flags) {
    if (ending_) return true;
    int status = 0;
    rusage usage{};
    const pid_t r = ::wait4(child_, &status, flags, &usage);
    // With WNOHANG, 0 means that the child is still running; an error is likewise reported as not
    // ended.
    if (r != child_) return false;
    Ending e;
    e.exited = WIFEXITED(status);
    e.status = e.exited ? WEXITSTATUS(status) : 0;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    e.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    ending_ = e;
    return true;
}

// The condition is tested before the deadline, so even a limit of zero tests it once. Slices of at
// most 20 ms bound how long a change made by time alone goes unnoticed.
bool PtyTerminal::waitUntil(const std::function<bool()>& condition, Millis limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<Millis>(deadline - now);
        pump(std::min(left, Millis(20)));
        if (!ending_) reap(WNOHANG);
        // After the program's end there may still be queued output, so the wait gives up early
        // only when both the pty and undrawn_ are empty. While reading is stopped, unread bytes
        // keep it waiting until the deadline.
        if (ending_ && master_ >= 0) {
            pump(Millis(0));
            if (!condition()) {
                // Nothing more will come once the output is drained.
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0 && undrawn_.empty()) return condition();
            }
        }
    }
}

bool PtyTerminal::waitForText(int row, int column, std::string_view utf8, Millis limit) {
    const int length = [&] {
        int n = 0;
        // Counts code points by skipping continuation bytes (10xxxxxx): a two-byte letter counts
        // as one. This assumes one cell for each code point.
        for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        return n;
    }();
    return waitUntil([&] { return text(row, column, length) == utf8; }, limit);
}

// Pumping between checks matters: a program blocked on a full pty could not finish. On timeout the
// result is nullopt and the program is left running.
std::optional<Ending> PtyTerminal::waitForEnd(Millis limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        pump(Millis(10));
    }
    // The slave stays open on our side, so what the program wrote last is
    // still queued; read until the queue is empty.
    if (reading_) pump(Millis(50));
    return ending_;
}

// Stops at the right edge, so the result can be shorter than `length`; a cell before the first
// column or outside the rows throws from cell().
std::string PtyTerminal::text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= columns_; ++c) out += cell(row, c).glyph;
    return out;
}

std::string PtyTerminal::rowText(int row) const {
    return text(row, 1, columns_);
}

Cell PtyTerminal::cell(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
        throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column));
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    Cell out;
    // libvterm reports a cell that was erased or not written as character 0.
    if (c.chars[0] == 0) {
        out.glyph = " ";
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
            appendUtf8(out.glyph, c.chars[i]);
        }
    }
    const bool bold = c.attrs.bold != 0;
    out.fg = pcColor(c.fg, true, cp437_, bold);
    out.bg = pcColor(c.bg, false, cp437_, bold);
    // Swapped after the conversion, so bold brightens the original foreground, which then shows as
    // the background. Light grey on the default background reads as fg kDefaultColor, bg 7.
    if (c.attrs.reverse != 0) std::swap(out.fg, out.bg);
    return out;
}

std::string PtyTerminal::dump() const {
    std::ostringstream out;
    out << "screen (cursor " << cursorRow() << "," << cursorColumn()
        << (cursorVisible_ ? " shown" : " hidden") << ")";
    if (ending_) {
        out << ", program ended by "
            << (ending_->exited ? "exit " + std::to_string(ending_->status)
                                : "signal " + std::to_string(ending_->signal));
    }
    out << ":\n";
    for (int r = 1; r <= rows_; ++r) {
        out << (r < 10 ? " " : "") << r << "|" << rowText(r) << "|\n";
    }
    return out.str();
}

// libvterm counts from 0, while this class's rows and columns count from 1.
int PtyTerminal::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtyTerminal::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

// Asks through our own copy of the slave, so it still works after the program has ended, but
// throws after hangUp().
termios PtyTerminal::modes() const {
    termios t{};
    if (::tcgetattr(slave_, &t) < 0) fail("tcgetattr");
    return t;
}

// The -1 values make send() throw, turn pump() into a plain sleep and keep the destructor from
// closing twice. The screen and raw output stay readable.
void PtyTerminal::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    // Our copy of the slave would keep the terminal alive.
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

// Compares field by field and not the whole struct, so padding, the line discipline and the
// separate speed fields have no effect.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string boardPhoneNumber() {
    return std::string(vx::settings::boardPhoneNumber);
}

std::string boardNewUserPassword() {
    return std::string(vx::settings::boardNewUserPassword);
}

// An empty file gives an empty string, not nullopt, since only the opening is checked.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Converts as decoded() does, but whatever the terminal's own decoding is set to.
std::string cp437ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else {
            appendUtf8(out, console::cp437::unicode[byte]);
        }
    }
    return out;
}

}  // namespace vx::e2e
