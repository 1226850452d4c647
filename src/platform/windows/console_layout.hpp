// Where the 80x25 screen goes in the console the program was started in, and
// what it changes there to show it; what it puts back at the end. Free of
// <windows.h>, so that the rules are tested on every platform.
//
// A console whose buffer holds 80x25 keeps its buffer: the screen is drawn
// below the cursor, the way new output comes in a cmd window, so its
// scrollback stays and the last screen stays below it, as in a terminal. Only
// a buffer too small for the screen gets a second screen buffer; the first
// then comes back untouched, as with any full-screen console program.
#pragma once

#include <optional>
#include <string>

namespace vx::windows {

struct CellSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const CellSize&, const CellSize&) = default;
};

// Inclusive edges, as the console reports its window.
struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int columns() const { return right - left + 1; }
    int rows() const { return bottom - top + 1; }
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

struct CellPoint {
    int column = 0;
    int row = 0;
    friend bool operator==(const CellPoint&, const CellPoint&) = default;
};

// The console as the program found it.
struct FoundConsole {
    CellSize buffer;
    CellRect window;
    CellSize largestWindow;  // what the screen and font allow
    CellPoint cursor;
    bool pseudoConsole = false;  // see isPseudoConsole
};

enum class ScreenBuffer { Found, Second };

struct Layout {
    ScreenBuffer buffer = ScreenBuffer::Found;
    int scrollUp = 0;  // rows the found buffer moves up first, so the screen fits below
    CellPoint origin;  // where row 1, column 1 goes, after the scroll
    // The window while the program runs, in the buffer it draws in; none
    // where the window is left as it is.
    std::optional<CellRect> window;
};

Layout chooseLayout(const FoundConsole& found);

// The window at the end, at its old size, placed so that the last screen's
// rows down to `cursorRow` show; none where the window is left alone.
std::optional<CellRect> windowAtEnd(const FoundConsole& found, const Layout& layout, int cursorRow);

// What the console says about itself that tells a pseudo-console (Windows
// Terminal, or any host on ConPTY) from a console window of its own.
struct ConsoleHost {
    bool hasWindow = false;    // GetConsoleWindow gave a window
    std::wstring windowClass;  // its GetClassNameW
};

// A pseudo-console's window is a stand-in of the class ConPTY names; its
// host ignores window sizes and the colour table, or turns them into buffer
// resizes. Hidden is no sign (wine's console on a terminal has a hidden
// window of its own, and Windows Terminal mirrors its visibility onto the
// stand-in), and WT_SESSION decides nothing: a classic console started from
// a Windows Terminal tab inherits it.
bool isPseudoConsole(const ConsoleHost& host);

}  // namespace vx::windows
