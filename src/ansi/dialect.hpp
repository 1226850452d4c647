// What a terminal is told and how: the colour form, the cursor's dialect, how
// blanks are made and whether runs may be repeated. Chosen once at start-up;
// the renderer's bytes follow it.
#pragma once

#include <chrono>
#include <cstdint>

#include "console/cp437.hpp"

namespace vx::ansi {

using console::Encoding;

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

// What the terminal on the other side is, decided once at start-up from its
// own answer to the probe and from the environment, and read by everything
// that speaks to it: the renderer and its sequences, the key decoder and its
// Esc wait, and the spelling of the file's name.
struct TerminalProfile {
    Encoding encoding = Encoding::Utf8;
    ColorMode colors = ColorMode::Bright;
    CursorDialect cursor = CursorDialect::Decscusr;
    Blanking blanking = Blanking::Spaces;
    Repeat repeat = Repeat::Never;
    std::chrono::milliseconds escapeWait{50};
    bool operator==(const TerminalProfile&) const = default;
};

}  // namespace vx::ansi
