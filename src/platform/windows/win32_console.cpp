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

// The getter reports the window's right and bottom inclusive, the setter
// takes them exclusive; without this each round trip shrinks the window.
void setBufferInfo(HANDLE out, CONSOLE_SCREEN_BUFFER_INFOEX info) {
    ++info.srWindow.Right;
    ++info.srWindow.Bottom;
    SetConsoleScreenBufferInfoEx(out, &info);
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
    : events_(events), in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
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
    if (GetConsoleMode(out_, &outMode) == 0) throw RuntimeFailure("standard output is no console");
    const CONSOLE_SCREEN_BUFFER_INFOEX saved = bufferInfo(out_);
    CONSOLE_CURSOR_INFO savedCursor{};
    GetConsoleCursorInfo(out_, &savedCursor);

    // The code page is left alone: every character goes through the
    // console's UTF-16 calls. Keys typed ahead stay in the queue.
    if (SetConsoleMode(in_, InputMode) != 0) {
        undo_.emplace_back([this, inMode] { SetConsoleMode(in_, inMode); });
    }
    undo_.emplace_back([this, savedCursor] { SetConsoleCursorInfo(out_, &savedCursor); });
    // The size, colour table and colours in force come back in one call;
    // the cursor goes below the last screen, which stays.
    undo_.emplace_back([this, saved] {
        CONSOLE_SCREEN_BUFFER_INFOEX back = saved;
        const SHORT height = static_cast<SHORT>(saved.srWindow.Bottom - saved.srWindow.Top);
        const SHORT top =
            std::min<SHORT>(origin_.Y, static_cast<SHORT>(saved.dwSize.Y - 1 - height));
        back.srWindow.Top = std::max<SHORT>(top, 0);
        back.srWindow.Bottom = static_cast<SHORT>(back.srWindow.Top + height);
        const SHORT row = static_cast<SHORT>(origin_.Y + (painted_ ? console::lastUsedRow(last_) : 0));
        const SHORT bottom = static_cast<SHORT>(saved.dwSize.Y - 1);
        back.dwCursorPosition = {origin_.X, std::min(row, bottom)};
        setBufferInfo(out_, back);
        SetConsoleCursorPosition(out_, back.dwCursorPosition);
        // A screen down to the buffer's last row: a line end scrolls it up
        // one, so the prompt comes below it rather than over it.
        if (row > bottom) {
            DWORD written = 0;
            WriteConsoleW(out_, L"\n", 1, &written, nullptr);
        }
    });
    useVgaPalette();
    useTextModeSize();
    findOrigin();
}

void Win32Console::useVgaPalette() {
    CONSOLE_SCREEN_BUFFER_INFOEX info = bufferInfo(out_);
    std::copy(VgaPalette.begin(), VgaPalette.end(), std::begin(info.ColorTable));
    info.wAttributes = 0x07;  // light grey on black
    setBufferInfo(out_, info);
}

// 80x25, where the console lets us: the window first shrinks so the buffer
// may, then both take the text mode's size.
void Win32Console::useTextModeSize() {
    const SMALL_RECT tiny{0, 0, 0, 0};
    SetConsoleWindowInfo(out_, TRUE, &tiny);
    SetConsoleScreenBufferSize(out_, COORD{Screen::Columns, Screen::Rows});
    const SMALL_RECT whole{0, 0, Screen::Columns - 1, Screen::Rows - 1};
    SetConsoleWindowInfo(out_, TRUE, &whole);
}

// The screen goes where the window stands; what does not fit in the buffer
// is not drawn.
void Win32Console::findOrigin() {
    const CONSOLE_SCREEN_BUFFER_INFOEX info = bufferInfo(out_);
    origin_ = {info.srWindow.Left, info.srWindow.Top};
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
