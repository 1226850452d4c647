// Phase three of a frame, what bytes go out: glyphs in the terminal's
// encoding, colour changes in its colour form, counted sequences, the
// cursor's shape. Pure functions of the terminal's profile.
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

// The DECSCUSR value for a PC cursor shape.
int cursorStyle(const CursorShape& shape);
inline constexpr int steadyBlock = 2;

// Every escape sequence the program writes, by its mnemonic; nothing outside
// this file's source spells one. A count of 1 is left out where the
// sequence allows it.

// The length of a sequence with a count: the count 1 is left out.
inline std::size_t countedCost(int n) {
    return n == 1 ? 3 : n >= 100 ? 6 : n >= 10 ? 5 : 4;
}

// CUP: the cursor to a cell; row 1 column 1 as ESC [ H, column 1 left out.
std::string cup(int row, int column);
std::size_t cupCost(int row, int column);
// CUU, CUD: the cursor up or down n rows, stopping at the screen's edge.
std::string cuu(int n);
std::string cud(int n);
// CUF, CUB: the cursor forward or back n columns.
void appendCuf(std::string& out, int n);
void appendCub(std::string& out, int n);
// IND, RI: one row down or up in the same column, never scrolling off the
// screen's edge rows: ANSI-BBS terminals are not trusted with them.
std::string_view ind();
std::string_view ri();

// EL: erase to the end of the row, in the colours in force.
std::string_view el();
// ECH: erase n cells from the cursor, which stays.
void appendEch(std::string& out, int n);
// DCH: delete the cell under the cursor; the rest of the row moves left.
std::string_view dch();
// ED 2: erase the whole screen.
std::string_view ed();
// REP: the last character written, n times more.
void appendRep(std::string& out, int n);
// SGR 0: every colour and attribute back to the terminal's default.
std::string_view sgrReset();

// DECAWM: autowrap on or off.
std::string_view decawm(bool on);
// DECTCEM: the cursor shown or hidden.
std::string_view dectcem(bool shown);
// DECSC, DECRC: the cursor's place saved and restored.
std::string_view decsc();
std::string_view decrc();
// DSR 6: the terminal is asked where its cursor is (a cursor report answers).
std::string_view dsrCursor();

class Sequences {
  public:
    explicit Sequences(const TerminalProfile& profile) : profile_(profile) {}

    const TerminalProfile& profile() const { return profile_; }
    bool utf8() const { return profile_.encoding == Encoding::Utf8; }

    // The byte a cell's character goes out as.
    std::uint8_t glyph(std::uint8_t ch) const {
        if (ch == 0) return ' ';
        if (profile_.encoding == Encoding::Cp437 && ch < 0x20) return ' ';
        return ch;
    }
    bool blankGlyph(const Cell& cell) const { return glyph(cell.ch) == ' '; }
    void appendGlyph(std::string& out, std::uint8_t ch) const;
    // How many bytes appendGlyph sends for it.
    std::size_t glyphBytes(std::uint8_t ch) const {
        if (profile_.encoding != Encoding::Utf8) return 1;
        const char32_t c = console::cp437::unicode[glyph(ch)];
        return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }

    // The colours `want` needs in force, from `sgr`; `blankOnly` when only its
    // background shows. What is in force after it comes with it.
    std::pair<std::string, Sgr> colorChange(const std::optional<Sgr>& sgr, const Cell& want,
                                            bool blankOnly, bool reset) const;
    // The SGR that sets the background alone.
    std::string background(TextColor bg) const;
    // The colours in force after writing a cell of `cell`'s colours.
    Sgr sgrOf(const Cell& cell) const;

    // DECSCUSR, or the Linux console's own sequence: the cursor's shape, 0
    // the terminal's default.
    void appendCursorStyle(std::string& out, int style) const;

  private:
    void appendFg(std::string& out, TextColor fg) const;
    void appendBg(std::string& out, TextColor bg) const;

    TerminalProfile profile_;
};

}  // namespace vx::ansi
