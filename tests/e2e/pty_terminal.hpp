// The real program in a pseudo-terminal, its output read back through
// libvterm: what a user at an 80x25 terminal would see, cell by cell.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vx::e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Generous enough for a loaded machine, short enough that a hang fails fast.
inline constexpr Millis kDeadline = 5s;

// Keys as an xterm sends them.
namespace key {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view F1 = "\x1bOP";
}  // namespace key

// Colours as the PC numbers them (0 black ... 7 light grey, 8 dark grey ...
// 15 white); a cell left in the terminal's own default colour reads as
// kDefaultColor, one that no PC colour matches as kOtherColor.
inline constexpr int kDefaultColor = -1;
inline constexpr int kOtherColor = -2;

// The terminal's cursor shape before any program changes it.
inline constexpr int kBlockCursor = 1;

struct Cell {
    std::string glyph;  // UTF-8; a blank cell is " "
    int fg = kDefaultColor;
    int bg = kDefaultColor;
};

struct Ending {
    bool exited = false;  // else killed by `signal`
    int status = 0;
    int signal = 0;
    std::chrono::microseconds cpu{};  // user + system time of the whole run
};

struct LaunchOptions {
    int rows = 25;
    int columns = 80;
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    // Extra NAME=value entries for the environment.
    std::vector<std::string> environment;
    // Runs on the fresh working directory before the program starts.
    std::function<void(const std::filesystem::path&)> prepare;
    // How the emulator decodes the program's bytes: as CP437 or as UTF-8.
    // Unset, it matches the locale.
    std::optional<bool> decodesCp437;
    // Whether the emulator answers queries (the cursor position report).
    bool answersQueries = true;
    // How long the emulator's answers take to reach the program: a slow line.
    Millis answerDelay{0};
    // The terminal handed over in O_NONBLOCK mode, as some door servers do.
    bool nonBlocking = false;
    // A line of this many bits a second under the terminal, as an emulated
    // modem: the speed is set on the pseudo-terminal, and the program's
    // output is read no faster (ten bits a byte). 0: as fast as it comes.
    int lineBaud = 0;
    // Whether that speed is set on the pseudo-terminal too. Unset, the
    // pseudo-terminal runs at its default speed and only the reader is slow:
    // a network hop that says nothing of its rate.
    bool ptyAtLineSpeed = true;
    // A client that emulates a modem of this many bits a second on its own
    // side: it takes the program's output off the line at once, but draws it
    // (and so answers the queries in it) no faster. 0: as fast as it comes.
    int drawBaud = 0;
    // What to run instead of the program under test (the benchmark's anchors).
    std::vector<std::string> command;
    // A second terminal fed the same output through a relay that turns every
    // LF into CR LF, as door hosts do; relayDifference() tells where the two
    // first showed different screens.
    bool mirrorBehindLfRelay = false;
};

class PtyTerminal {
  public:
    explicit PtyTerminal(const LaunchOptions& options = {});
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Types bytes as the terminal's keyboard would.
    void send(std::string_view bytes);

    // Reads the program's output until `condition` holds or `limit` passes.
    bool waitUntil(const std::function<bool()>& condition, Millis limit = kDeadline);
    // Until the cells from (row, column) read `utf8`.
    bool waitForText(int row, int column, std::string_view utf8, Millis limit = kDeadline);
    // Until the program has ended; then the rest of its output is read.
    std::optional<Ending> waitForEnd(Millis limit = kDeadline);

    // Rows and columns count from 1, as on the program's own screen.
    std::string text(int row, int column, int length) const;
    std::string rowText(int row) const;
    Cell cell(int row, int column) const;
    // The whole screen, numbered, for failure messages.
    std::string dump() const;

    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const { return cursorVisible_; }
    int cursorShape() const { return cursorShape_; }
    bool cursorBlink() const { return cursorBlink_; }
    bool altScreen() const { return altScreen_; }

    // Once set, the output is fed to the emulator one byte at a time and
    // `watcher` called after each with the cells that byte changed (0-based
    // row * columns + column): a screen that shows only between two bytes of
    // one read is still seen.
    using ByteWatcher = std::function<void(const std::vector<int>& changed)>;
    void watchBytes(ByteWatcher watcher) { watcher_ = std::move(watcher); }

    // Every byte the program wrote, as it wrote it.
    const std::string& rawOutput() const { return raw_; }
    // Empty while the terminal behind the LF relay has shown what this one
    // shows after every read; else the first difference.
    const std::string& relayDifference() const { return relayDifference_; }

    // The terminal's modes now, and as they were before the program ran.
    termios modes() const;
    const termios& modesBefore() const { return modesBefore_; }

    // Closes the master side: the terminal goes away under the program.
    void hangUp();
    // Writes onto the emulator's screen, as another program on the same
    // terminal would.
    void scribble(std::string_view bytes);
    // From now on, a reader that takes no more than `baud` with the
    // pseudo-terminal left at its speed, or a client that draws no faster.
    void readAtBaud(int baud) { lineBaud_ = baud; }
    void drawAtBaud(int baud) { drawBaud_ = baud; }
    // A peer that stops reading the program's output, and starts again.
    void stopReading() { reading_ = false; }
    void resumeReading() { reading_ = true; }
    pid_t pid() const { return child_; }
    bool ended() const { return ending_.has_value(); }
    const std::filesystem::path& directory() const { return directory_; }
    int rows() const { return rows_; }

  private:
    void pump(Millis wait);
    void pumpDrawing(Millis wait);
    void answer(std::string_view bytes);
    void sendDueAnswers();
    void feed(const char* bytes, std::size_t length);
    std::string decoded(std::string_view bytes) const;
    void compareRelayed();
    bool reap(int flags);
    static int onTermProp(int prop, void* value, void* self);

    int rows_;
    int columns_;
    bool cp437_;
    bool reading_ = true;
    struct Answer {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    Millis answerDelay_{0};
    int lineBaud_ = 0;
    std::chrono::steady_clock::time_point lineFree_{};  // done carrying the last read
    int drawBaud_ = 0;
    std::string undrawn_;                               // taken off the line, not yet drawn
    std::chrono::steady_clock::time_point drawFree_{};  // done drawing the last piece
    std::vector<Answer> answers_;
    std::filesystem::path directory_;
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    std::optional<Ending> ending_;
    termios modesBefore_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTerm* relayedVt_ = nullptr;
    VTermScreen* relayedScreen_ = nullptr;
    std::string relayDifference_;
    std::string raw_;
    ByteWatcher watcher_;
    std::vector<int> changed_;
    bool cursorVisible_ = true;
    bool cursorBlink_ = true;
    bool altScreen_ = false;
    int cursorShape_ = 1;
};

// True when the two sets of modes would give the user the same terminal.
bool sameModes(const termios& a, const termios& b);

// The settings compiled into the binary under test.
std::string boardPhoneNumber();
std::string boardNewUserPassword();

// A file's bytes, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// CP437 bytes as UTF-8, for comparing raw output or files with readable text.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace vx::e2e
