// Phase three of a frame, what bytes go out: glyphs in the terminal's
// encoding, colour changes in its colour form, counted sequences, the
// cursor's shape. Pure functions of the dialect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ansi/dialect.hpp"
#include "ansi/terminal_state.hpp"

namespace vx::ansi {

using console::CursorShape;

// The length of a sequence with a count: the count 1 is left out.
std::size_t countedCost(int n);
// ESC [ n final, the count 1 left out.
void appendCounted(std::string& out, int n, char final);
std::string counted(int n, char final);
// The absolute motion to a cell.
std::string placement(int row, int column);

// One row down or up in the same column, never scrolling off the screen's
// edge rows: ANSI-BBS terminals are not trusted with them.
inline constexpr std::string_view indexDown =
    "\x1b"
    "D";
inline constexpr std::string_view reverseIndex = "\x1bM";

// DSR 6: the terminal is asked where its cursor is (a cursor report answers).
std::string_view dsrCursor();

// The DECSCUSR value for a PC cursor shape.
int cursorStyle(const CursorShape& shape);
inline constexpr int steadyBlock = 2;

class Sequences {
  public:
    explicit Sequences(const Dialect& dialect) : dialect_(dialect) {}

    const Dialect& dialect() const { return dialect_; }
    bool utf8() const { return dialect_.encoding == Encoding::Utf8; }

    // The byte a cell's character goes out as.
    std::uint8_t glyph(std::uint8_t ch) const {
        if (ch == 0) return ' ';
        if (dialect_.encoding == Encoding::Cp437 && ch < 0x20) return ' ';
        return ch;
    }
    bool blankGlyph(const Cell& cell) const { return glyph(cell.ch) == ' '; }
    void appendGlyph(std::string& out, std::uint8_t ch) const;

    // The colours `want` needs in force, from `sgr`; `blankOnly` when only its
    // background shows. What is in force after it comes with it.
    std::pair<std::string, Sgr> colorChange(const std::optional<Sgr>& sgr, const Cell& want,
                                            bool blankOnly, bool reset) const;
    // The SGR that sets the background alone.
    std::string background(TextColor bg) const;
    // The colours in force after writing a cell of `cell`'s colours.
    Sgr sgrOf(const Cell& cell) const;

    void appendCursorStyle(std::string& out, int style) const;

  private:
    void appendFg(std::string& out, TextColor fg) const;
    void appendBg(std::string& out, TextColor bg) const;

    Dialect dialect_;
};

}  // namespace vx::ansi
