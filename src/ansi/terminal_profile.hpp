// What the terminal on the other side is, decided once at start-up from its
// own answer to the probe and from the environment, and read by everything
// that speaks to it: the renderer, the key decoder and its Esc wait, and the
// spelling of the file's name.
#pragma once

#include <chrono>

#include "ansi/encoding_probe.hpp"
#include "ansi/renderer.hpp"
#include "console/cp437.hpp"

namespace vx::ansi {

struct TerminalProfile {
    Encoding encoding = Encoding::Utf8;
    ColorMode colors = ColorMode::Bright;
    CursorDialect cursor = CursorDialect::Decscusr;
    Blanking blanking = Blanking::Spaces;
    Repeat repeat = Repeat::Never;
    Millis escapeWait{50};
    bool operator==(const TerminalProfile&) const = default;
};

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
