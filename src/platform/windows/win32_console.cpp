#include "platform/windows/win32_console.hpp"

#include <algorithm>
#include <cstddef>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/palette.hpp"
#include "platform/windows/key_event.hpp"

namespace vx::windows {
namespace {

using console::Cell;
using console::RuntimeFailure;
using console::TerminalGone;

// The VGA palette in the PC's colour order, as the colour table's COLORREFs
// (0x00BBGGRR).
constexpr std::array<COLORREF, 16> VgaPalette = [] {
    std::array<COLORREF, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const console::Rgb& c = console::vgaPalette[i];
        table[i] = RGB(c.r, c.g, c.b);
    }
    return table;
}();

// No line editing, echo, mouse, Quick Edit (a click would freeze the
// screen) or VT input: key events only. Ctrl-C stays a control event.
constexpr DWORD InputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

constexpr std::size_t InputBatch = 64;

CONSOLE_SCREEN_BUFFER_INFOEX bufferInfo(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (GetConsoleScreenBufferInfoEx(out, &info) == 0) {
        throw RuntimeFailure("standard output is no console");
    }
    return info;
}

CellRect cellRect(const SMALL_RECT& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

SMALL_RECT smallRect(const CellRect& r) {
    return {static_cast<SHORT>(r.left), static_cast<SHORT>(r.top), static_cast<SHORT>(r.right),
            static_cast<SHORT>(r.bottom)};
}

// Sets the window and reads it back: true when the console shows it.
bool setWindow(HANDLE out, const CellRect& window) {
    const SMALL_RECT wanted = smallRect(window);
    SetConsoleWindowInfo(out, TRUE, &wanted);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return GetConsoleScreenBufferInfo(out, &info) != 0 && cellRect(info.srWindow) == window;
}

// The colour table and the colours in force. The setter also takes the
// window, which Windows reads with exclusive edges and wine with inclusive
// ones (and refuses one past the buffer): it gets the window as read, and
// the window is put back after, on its own.
void setColorTable(HANDLE out, const std::array<COLORREF, 16>& table, WORD attributes) {
    CONSOLE_SCREEN_BUFFER_INFOEX info = bufferInfo(out);
    const CellRect window = cellRect(info.srWindow);
    std::copy(table.begin(), table.end(), std::begin(info.ColorTable));
    info.wAttributes = attributes;
    SetConsoleScreenBufferInfoEx(out, &info);
    setWindow(out, window);
}

ConsoleHost consoleHost() {
    ConsoleHost host;
    HWND window = GetConsoleWindow();
    host.hasWindow = window != nullptr;
    if (window == nullptr) return host;
    std::array<wchar_t, 64> name{};
    const int length = GetClassNameW(window, name.data(), static_cast<int>(name.size()));
    host.windowClass.assign(name.data(), static_cast<std::size_t>(std::max(length, 0)));
    return host;
}

FoundConsole describe(HANDLE out, const CONSOLE_SCREEN_BUFFER_INFOEX& info) {
    FoundConsole found;
    found.buffer = {info.dwSize.X, info.dwSize.Y};
    found.window = cellRect(info.srWindow);
    const COORD largest = GetLargestConsoleWindowSize(out);
    found.largestWindow = largest.X > 0 && largest.Y > 0
                              ? CellSize{largest.X, largest.Y}
                              : CellSize{found.window.columns(), found.window.rows()};
    found.cursor = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
    found.pseudoConsole = isPseudoConsole(consoleHost());
    return found;
}

WORD attributes(const Cell& cell) {
    return static_cast<WORD>(static_cast<unsigned>(cell.fg) |
                             (static_cast<unsigned>(cell.bg) << 4));
}

CHAR_INFO charInfo(const Cell& cell) {
    CHAR_INFO out{};
    // 0 has no glyph of its own; it shows blank, as the PC shows it.
    const char32_t c = cell.ch == 0 ? U' ' : console::cp437::unicode[cell.ch];
    out.Char.UnicodeChar = static_cast<WCHAR>(c);
    out.Attributes = attributes(cell);
    return out;
}

bool sameCell(const CHAR_INFO& a, const CHAR_INFO& b) {
    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

// The console's cursor size is the part of the cell it fills, from the
// bottom, in percent; the PC's shape is scan lines of an 8-line cell.
DWORD cursorPercent(const console::CursorShape& shape) {
    const int lines = std::clamp(shape.endLine - shape.startLine + 1, 1, 8);
    return static_cast<DWORD>(lines * 100 / 8);
}

}  // namespace

Win32Console::Win32Console(const ControlEvents& events)
    : events_(events),
      in_(GetStdHandle(STD_INPUT_HANDLE)),
      found_(INVALID_HANDLE_VALUE),
      out_(found_) {
    try {
        takeConsole();
    } catch (...) {
        restore();
        throw;
    }
}

Win32Console::~Win32Console() {
    restore();
}

void Win32Console::takeConsole() {
    DWORD inMode = 0;
    DWORD outMode = 0;
    if (GetConsoleMode(in_, &inMode) == 0) throw RuntimeFailure("standard input is no console");
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &outMode) == 0)
        throw RuntimeFailure("standard output is no console");
    // A handle of our own on the screen buffer active now: the inherited one
    // may follow whichever buffer is made active (wine's does), and would
    // then no longer name the one to hand back.
    found_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (found_ == INVALID_HANDLE_VALUE) throw RuntimeFailure("cannot open the console's screen");
    out_ = found_;
    undo_.emplace_back([this] { CloseHandle(found_); });
    const CONSOLE_SCREEN_BUFFER_INFOEX saved = bufferInfo(found_);
    CONSOLE_CURSOR_INFO savedCursor{};
    GetConsoleCursorInfo(found_, &savedCursor);
    console_ = describe(found_, saved);
    layout_ = chooseLayout(console_);

    // The title bar names the program rather than the path it was started by.
    std::array<wchar_t, 1024> title{};
    const DWORD titleLength = GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
    if (SetConsoleTitleW(L"vexari-apply") != 0) {
        undo_.emplace_back(
            [saved = std::wstring(title.data(), titleLength)] { SetConsoleTitleW(saved.c_str()); });
    }
    // The code page is left alone: every character goes through the
    // console's UTF-16 calls. Keys typed ahead stay in the queue.
    if (SetConsoleMode(in_, InputMode) != 0) {
        undo_.emplace_back([this, inMode] { SetConsoleMode(in_, inMode); });
    }
    // The cursor goes below the last screen, which stays, with the window at
    // its old size around it.
    undo_.emplace_back([this, saved, savedCursor] {
        SetConsoleCursorInfo(found_, &savedCursor);
        if (layout_.buffer == ScreenBuffer::Second) return;
        const SHORT row =
            static_cast<SHORT>(origin_.Y + (painted_ ? console::lastUsedRow(last_) : 0));
        const SHORT bottom = static_cast<SHORT>(saved.dwSize.Y - 1);
        if (const auto window = windowAtEnd(console_, layout_, row)) setWindow(found_, *window);
        SetConsoleCursorPosition(found_, COORD{origin_.X, std::min(row, bottom)});
        // A screen down to the buffer's last row: a line end scrolls it up
        // one, so the prompt comes below it rather than over it.
        if (row > bottom) {
            DWORD written = 0;
            WriteConsoleW(found_, L"\n", 1, &written, nullptr);
        }
    });
    if (layout_.buffer == ScreenBuffer::Second) {
        useSecondBuffer();
    } else {
        placeScreen();
    }
    // A pseudo-console's host keeps its own colour scheme.
    if (!console_.pseudoConsole) useVgaPalette();
    findOrigin();
}

// Into the buffer found: the rows it already holds move up as output would
// move them, and the window shows the screen whole.
void Win32Console::placeScreen() {
    if (layout_.scrollUp > 0) {
        const CONSOLE_SCREEN_BUFFER_INFOEX info = bufferInfo(found_);
        const SMALL_RECT below{0, static_cast<SHORT>(layout_.scrollUp),
                               static_cast<SHORT>(info.dwSize.X - 1),
                               static_cast<SHORT>(info.dwSize.Y - 1)};
        CHAR_INFO blank{};
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = info.wAttributes;
        ScrollConsoleScreenBufferW(found_, &below, nullptr, COORD{0, 0}, &blank);
    }
    if (layout_.window) setWindow(found_, *layout_.window);
}

// A buffer of 80x25 of its own, made active; the one found is left as it
// was and made active again at the end. Its window shrinks only as far as
// the new size needs before the buffer takes it, never to nothing.
void Win32Console::useSecondBuffer() {
    HANDLE second =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (second == INVALID_HANDLE_VALUE) {
        // Drawn into the small buffer, what fits of it.
        layout_ = Layout{};
        return;
    }
    undo_.emplace_back([this, second] {
        SetConsoleActiveScreenBuffer(found_);
        CloseHandle(second);
        out_ = found_;
    });
    const CellRect window = cellRect(bufferInfo(second).srWindow);
    if (window.columns() > Screen::Columns || window.rows() > Screen::Rows) {
        setWindow(second, CellRect{0, 0, std::min(window.columns(), int{Screen::Columns}) - 1,
                                   std::min(window.rows(), int{Screen::Rows}) - 1});
    }
    SetConsoleScreenBufferSize(second, COORD{Screen::Columns, Screen::Rows});
    // The whole screen where the display allows; else the largest window
    // the console says this buffer may have.
    if (layout_.window && !setWindow(second, *layout_.window)) {
        const COORD largest = bufferInfo(second).dwMaximumWindowSize;
        setWindow(second, CellRect{0, 0, std::clamp<int>(largest.X, 1, Screen::Columns) - 1,
                                   std::clamp<int>(largest.Y, 1, Screen::Rows) - 1});
    }
    SetConsoleActiveScreenBuffer(second);
    out_ = second;
}

void Win32Console::useVgaPalette() {
    const CONSOLE_SCREEN_BUFFER_INFOEX saved = bufferInfo(found_);
    std::array<COLORREF, 16> table{};
    std::copy(std::begin(saved.ColorTable), std::end(saved.ColorTable), table.begin());
    // Put back on the buffer found: where the colour table is the whole
    // console's rather than each buffer's, this is what undoes it.
    undo_.emplace_back([this, table, attributes = saved.wAttributes] {
        setColorTable(found_, table, attributes);
    });
    setColorTable(out_, VgaPalette, 0x07);  // light grey on black
}

// The screen goes where the layout put it; what does not fit in the buffer
// is not drawn.
void Win32Console::findOrigin() {
    const CONSOLE_SCREEN_BUFFER_INFOEX info = bufferInfo(out_);
    const SHORT lowest = static_cast<SHORT>(std::max(info.dwSize.Y - Screen::Rows, 0));
    origin_ = {static_cast<SHORT>(std::clamp<int>(layout_.origin.column, 0, info.dwSize.X - 1)),
               std::min(static_cast<SHORT>(layout_.origin.row), lowest)};
    columns_ = static_cast<SHORT>(std::clamp<int>(info.dwSize.X - origin_.X, 0, Screen::Columns));
    rows_ = static_cast<SHORT>(std::clamp<int>(info.dwSize.Y - origin_.Y, 0, Screen::Rows));
}

void Win32Console::restore() noexcept {
    while (!undo_.empty()) {
        try {
            undo_.back()();
        } catch (...) {
            // Best effort: the console may be gone already.
        }
        undo_.pop_back();
    }
}

void Win32Console::gone() const {
    throw TerminalGone{0};
}

void Win32Console::readInput() {
    std::array<INPUT_RECORD, InputBatch> records{};
    DWORD count = 0;
    if (ReadConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &count) == 0)
        gone();
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            // Resized behind our back: find the screen again, draw it whole.
            findOrigin();
            known_ = false;
            if (painted_) draw(last_);
            continue;
        }
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const std::string translated = translateKey(
            KeyEvent{key.bKeyDown != 0, key.wVirtualKeyCode,
                     static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
        if (translated.empty()) continue;
        for (WORD n = std::max<WORD>(key.wRepeatCount, 1); n > 0; --n) keys_.push_back(translated);
    }
}

std::string Win32Console::pollKey() {
    events_.check();
    // Keys already read go first; the rest wait in the console's own queue.
    if (keys_.empty()) {
        DWORD waiting = 0;
        if (GetNumberOfConsoleInputEvents(in_, &waiting) == 0) gone();
        if (waiting > 0) readInput();
    }
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

std::string Win32Console::waitKey() {
    const std::array<HANDLE, 2> handles = {in_, events_.wakeEvent()};
    for (;;) {
        if (std::string key = pollKey(); !key.empty()) return key;
        // Sleeps until an input event or a control event comes.
        const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                  handles.data(), FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 && woke != WAIT_OBJECT_0 + 1) gone();
    }
}

void Win32Console::present(const Screen& screen) {
    events_.check();
    last_ = screen;
    painted_ = true;
    draw(screen);
}

// Only the rows that changed, each run of them as one rectangle as wide as
// its changes.
void Win32Console::draw(const Screen& screen) {
    std::array<CHAR_INFO, Screen::Rows * Screen::Columns> cells{};
    for (int row = 1; row <= Screen::Rows; ++row) {
        for (int column = 1; column <= Screen::Columns; ++column) {
            cells[static_cast<std::size_t>((row - 1) * Screen::Columns + column - 1)] =
                charInfo(screen.cell(row, column));
        }
    }
    SHORT runTop = -1;
    SHORT left = columns_;
    SHORT right = -1;
    const auto flushRun = [&](SHORT endRow) {
        if (runTop < 0) return;
        SMALL_RECT target{
            static_cast<SHORT>(origin_.X + left), static_cast<SHORT>(origin_.Y + runTop),
            static_cast<SHORT>(origin_.X + right), static_cast<SHORT>(origin_.Y + endRow - 1)};
        if (WriteConsoleOutputW(out_, cells.data(), COORD{Screen::Columns, Screen::Rows},
                                COORD{left, runTop}, &target) == 0) {
            gone();
        }
        runTop = -1;
        left = columns_;
        right = -1;
    };
    for (SHORT row = 0; row < rows_; ++row) {
        SHORT first = -1;
        SHORT last = -1;
        for (SHORT column = 0; column < columns_; ++column) {
            const std::size_t i = static_cast<std::size_t>(row * Screen::Columns + column);
            if (known_ && sameCell(cells[i], shown_[i])) continue;
            if (first < 0) first = column;
            last = column;
        }
        if (first < 0) {
            flushRun(row);
            continue;
        }
        if (runTop < 0) runTop = row;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    flushRun(rows_);
    shown_ = cells;
    known_ = true;
    drawCursor(screen);
    drawClosingLines();
}

// Over the bottom rows of the last screen, each line cut at 80 columns.
void Win32Console::drawClosingLines() {
    const int first = Screen::Rows - static_cast<int>(closing_.size());
    for (std::size_t i = 0; i < closing_.size(); ++i) {
        const SHORT row = static_cast<SHORT>(first + static_cast<int>(i));
        if (row < 0 || row >= rows_) continue;
        std::array<CHAR_INFO, Screen::Columns> cells{};
        for (std::size_t column = 0; column < cells.size(); ++column) {
            cells[column].Char.UnicodeChar =
                column < closing_[i].size() ? closing_[i][column] : L' ';
            cells[column].Attributes = 0x07;
            shown_[static_cast<std::size_t>(row) * Screen::Columns + column] = cells[column];
        }
        SMALL_RECT target{origin_.X, static_cast<SHORT>(origin_.Y + row),
                          static_cast<SHORT>(origin_.X + columns_ - 1),
                          static_cast<SHORT>(origin_.Y + row)};
        WriteConsoleOutputW(out_, cells.data(), COORD{Screen::Columns, 1}, COORD{0, 0}, &target);
    }
}

void Win32Console::holdLastScreen(const std::vector<std::wstring>& lines) {
    closing_ = lines;
    known_ = false;
    if (painted_) draw(last_);
    // Keys pressed on the way out (a second Enter at the thanks screen)
    // would close the window before it is read.
    FlushConsoleInputBuffer(in_);
    keys_.clear();
    waitKey();
}

void Win32Console::drawCursor(const Screen& screen) {
    const console::CursorShape& shape = screen.cursorShape();
    const CONSOLE_CURSOR_INFO info{cursorPercent(shape), shape.visible ? TRUE : FALSE};
    const COORD at{static_cast<SHORT>(origin_.X + screen.shownCursorColumn() - 1),
                   static_cast<SHORT>(origin_.Y + screen.shownCursorRow() - 1)};
    if (shape.visible && (at.X != cursorAt_.X || at.Y != cursorAt_.Y)) {
        SetConsoleCursorPosition(out_, at);
        cursorAt_ = at;
    }
    if (!cursorKnown_ || info.dwSize != cursor_.dwSize || info.bVisible != cursor_.bVisible) {
        SetConsoleCursorInfo(out_, &info);
        cursor_ = info;
        cursorKnown_ = true;
    }
}

}  // namespace vx::windows
