// Phase three of a frame, what bytes go out: glyphs in the terminal's
// encoding, colour changes in its colour form, counted sequences, the
// cursor's shape. Pure functions of the terminal's profile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ansi/dialect.hpp"
#include "ansi/terminal_state.hpp"
#include "console/cp437.hpp"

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
void appendCup(std::string& out, int row, int column);
inline std::size_t cupCost(int row, int column) {
    if (row == 1 && column == 1) return 3;
    const auto digits = [](int n) -> std::size_t { return n >= 100 ? 3 : n >= 10 ? 2 : 1; };
    return 3 + digits(row) + (column > 1 ? 1 + digits(column) : 0);
}
// CUU, CUD: the cursor up or down n rows, stopping at the screen's edge.
void appendCuu(std::string& out, int n);
void appendCud(std::string& out, int n);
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

// The UTF-8 form of each CP437 byte, made once: a frame sends one a cell.
struct Utf8Glyph {
    std::array<char, 3> bytes;
    std::uint8_t size;
};
inline constexpr std::array<Utf8Glyph, 256> utf8Glyphs = [] {
    std::array<Utf8Glyph, 256> glyphs{};
    for (std::size_t b = 0; b < glyphs.size(); ++b) {
        const char32_t c = console::cp437::unicode[b];
        Utf8Glyph& g = glyphs[b];
        if (c < 0x80) {
            g = {{static_cast<char>(c), 0, 0}, 1};
        } else if (c < 0x800) {
            g = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
        } else {
            g = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))},
                 3};
        }
    }
    return glyphs;
}();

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
    void appendGlyph(std::string& out, std::uint8_t ch) const {
        if (profile_.encoding == Encoding::Utf8) {
            // A byte at a time: cheaper than a copy of one to three.
            const Utf8Glyph& g = utf8Glyphs[glyph(ch)];
            out += g.bytes[0];
            if (g.size > 1) out += g.bytes[1];
            if (g.size > 2) out += g.bytes[2];
        } else {
            // Raw control bytes would drive the terminal instead of showing.
            out += static_cast<char>(glyph(ch));
        }
    }
    // How many bytes appendGlyph sends for it.
    std::size_t glyphBytes(std::uint8_t ch) const {
        return profile_.encoding == Encoding::Utf8 ? utf8Glyphs[glyph(ch)].size : 1;
    }

    // The colours in force once `want` has the ones it needs, from `sgr`;
    // `blankOnly` when only its background shows. Whether that sends an
    // SGR at all: `reset`, or colours in force that differ.
    Sgr colorsAfter(const std::optional<Sgr>& sgr, const Cell& want, bool blankOnly,
                    bool reset) const {
        if (blankOnly && sgr && !reset) return Sgr{sgr->fg, want.bg, sgr->bold};
        return sgrOf(want);
    }
    static bool sendsColors(const std::optional<Sgr>& sgr, const Sgr& after, bool reset) {
        return reset || !sgr || after != *sgr;
    }
    // Sends the colours `want` needs, as colorsAfter has them, and answers
    // what is in force then.
    Sgr appendColorChange(std::string& out, const std::optional<Sgr>& sgr, const Cell& want,
                          bool blankOnly, bool reset) const;
    // The SGR that sets the background alone.
    void appendBackground(std::string& out, TextColor bg) const;
    // The fewest bytes a change of colours takes.
    std::size_t shortestColorChange() const;
    // The colours in force after writing a cell of `cell`'s colours.
    Sgr sgrOf(const Cell& cell) const {
        return Sgr{cell.fg, cell.bg,
                   profile_.colors == ColorMode::Bold && static_cast<int>(cell.fg) >= 8};
    }

    // DECSCUSR, or the Linux console's own sequence: the cursor's shape, 0
    // the terminal's default.
    void appendCursorStyle(std::string& out, int style) const;

  private:
    template <typename Out>
    void appendFg(Out& out, TextColor fg) const;
    template <typename Out>
    void appendBg(Out& out, TextColor bg) const;

    TerminalProfile profile_;
};

}  // namespace vx::ansi
