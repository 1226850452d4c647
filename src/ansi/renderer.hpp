// Screen -> the fewest ANSI bytes that bring the terminal from what it shows
// to what the screen holds: only changed cells, no colour or cursor sequence
// the terminal already has. Pure; the terminal writes what it returns.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace vx::ansi {

using console::Cell;
using console::CursorShape;
using console::Encoding;
using console::Screen;
using console::TextColor;
namespace cp437 = console::cp437;

enum class ColorMode : std::uint8_t {
    Bright,     // SGR 30-37 / 90-97, the usual for UTF-8 terminals
    Bold,       // SGR 1 + 30-37, what ANSI-BBS terminals understand
    TrueColor,  // the exact VGA palette as 24-bit colour
};

// Bold for CP437 (BBS) terminals, bright otherwise; the exact palette where
// the terminal announces 24-bit colour (COLORTERM=truecolor or 24bit).
ColorMode chooseColorMode(Encoding encoding, const char* colorterm);

// How the terminal is told the cursor's shape.
enum class CursorDialect : std::uint8_t {
    Decscusr,      // ESC [ n SP q: xterm, VTE, tmux, macOS Terminal
    LinuxConsole,  // ESC [ ? n c: the Linux console knows no DECSCUSR
};

// The Linux console's own sequence where TERM names it, DECSCUSR elsewhere.
CursorDialect chooseCursorDialect(const char* term);

// How blank cells are made.
enum class Blanking : std::uint8_t {
    Spaces,  // one space a cell: right on every terminal
    Erase,   // erase sequences (ED, EL, ECH) where they are shorter; only for
             // terminals that erase in the background in force
};

// Erase sequences for the terminals known to fill them with the background
// in force; spaces for the rest, GNU screen among them (it erases in its
// own default colour).
Blanking chooseBlanking(const char* term);

// Whether a run of one character may go out as the character and REP
// (ESC [ n b). Only where the terminal showed it repeats: many that take
// xterm's name do not.
enum class Repeat : std::uint8_t { Never, Rep };

class Renderer {
  public:
    Renderer(Encoding encoding, ColorMode colors, CursorDialect cursor = CursorDialect::Decscusr,
             Blanking blanking = Blanking::Spaces, Repeat repeat = Repeat::Never)
        : encoding_(encoding),
          colors_(colors),
          cursor_(cursor),
          blanking_(blanking),
          repeat_(repeat) {}

    // The terminal's size; rows or columns it does not have are never drawn.
    void setSize(int rows, int columns);

    // The bytes of one frame; empty when nothing changed. A visible cursor
    // ends where the screen's stands; so does a hidden one standing on text
    // (the menu's selection), which screen readers follow.
    std::string render(const Screen& screen);

    // Anything may have changed the terminal: the next frame clears it and
    // repaints every cell, setting colours and cursor afresh.
    void forget();

    // Hands the terminal back: colours reset, the cursor at column 1 below the
    // last non-blank row the terminal shows (left where it is when that is not
    // known), autowrap on, the cursor visible in its default shape. The screen
    // stays.
    std::string restore() const;

    // Entering: autowrap off, since terminals disagree about column 80 and
    // the bottom-right cell; the renderer places the cursor itself.
    static std::string_view start();

  private:
    friend class FramePainter;

    struct Sgr {
        TextColor fg;
        TextColor bg;
        bool bold;
    };
    // What the terminal shows, as far as we know: its cells as last sent,
    // the colours in force and where its cursor stands.
    struct Shown {
        std::array<Cell, Screen::Cells> cells{};
        std::optional<Sgr> sgr;
        std::optional<int> row;
        std::optional<int> column;
        // The cells have not been touched since the frame that made them
        // show `settled_`: a row the screen still holds as it was then needs
        // no look.
        bool settled = false;
    };

    void appendFg(std::string& out, TextColor fg) const;
    void appendBg(std::string& out, TextColor bg) const;
    void moveBelowLastRow(std::string& out) const;
    void appendCursorStyle(std::string& out, int style) const;
    void settle(const Screen& screen);

    Encoding encoding_;
    ColorMode colors_;
    CursorDialect cursor_;
    Blanking blanking_;
    Repeat repeat_;
    int rows_ = Screen::Rows;
    int columns_ = Screen::Columns;

    bool known_ = false;
    Shown shown_;
    // The screen as the last frame left it shown, and which of its rows
    // hold text (where the hand-back leaves the cursor).
    std::array<Cell, Screen::Cells> settled_{};
    std::array<bool, Screen::Rows> text_{};
    bool textKnown_ = false;
    std::optional<bool> visible_;
    std::optional<int> style_;  // DECSCUSR value last sent
};

}  // namespace vx::ansi
