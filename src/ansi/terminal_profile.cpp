#include "ansi/terminal_profile.hpp"

namespace vx::ansi {

TerminalProfile chooseProfile(const ProbeAnswer& answer, const TerminalEnvironment& environment) {
    TerminalProfile profile;
    profile.encoding = chooseEncoding(answer.encoding, environment.locale);
    profile.colors = chooseColorMode(profile.encoding, environment.colorterm);
    profile.cursor = chooseCursorDialect(environment.term);
    profile.blanking = chooseBlanking(environment.term);
    profile.repeat = answer.repeats ? Repeat::Rep : Repeat::Never;
    profile.escapeWait = chooseEscapeWait(answer.roundTrip, profile.encoding);
    return profile;
}

TerminalProfile pageProfile() {
    TerminalProfile profile;
    profile.encoding = Encoding::Utf8;
    profile.colors = ColorMode::Bright;
    // xterm.js hands over each key whole, and the page passes whole input
    // events on: an Esc at the end of what came is the Esc key, with nothing
    // to wait for.
    profile.escapeWait = Millis{0};
    return profile;
}

}  // namespace vx::ansi
