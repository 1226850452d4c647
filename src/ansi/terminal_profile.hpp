// Choosing the terminal's profile (dialect.hpp) at start-up.
#pragma once

#include "ansi/dialect.hpp"
#include "ansi/encoding_probe.hpp"
#include "console/cp437.hpp"

namespace vx::ansi {

// What the environment says of the terminal; null where a variable is unset.
struct TerminalEnvironment {
    Encoding locale = Encoding::Utf8;
    const char* term = nullptr;
    const char* colorterm = nullptr;
};

// The terminal's answer wins where it gave one (its encoding, REP, the line's
// round trip for the Esc wait); the environment decides the rest, and all of
// it when the terminal did not answer.
TerminalProfile chooseProfile(const ProbeAnswer& answer, const TerminalEnvironment& environment);

// A page's terminal (xterm.js): UTF-8, the VGA palette set by the page as
// its 16 colours, DECSCUSR, spaces for blanks, no REP, and no Esc wait: its
// keys come whole.
TerminalProfile pageProfile();

}  // namespace vx::ansi
