#include "ansi/dialect.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace vx::ansi {

ColorMode chooseColorMode(Encoding encoding, const char* colorterm) {
    if (colorterm != nullptr &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return ColorMode::TrueColor;
    }
    return encoding == Encoding::Cp437 ? ColorMode::Bold : ColorMode::Bright;
}

CursorDialect chooseCursorDialect(const char* term) {
    const bool linux = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    return linux ? CursorDialect::LinuxConsole : CursorDialect::Decscusr;
}

Blanking chooseBlanking(const char* term) {
    // Each erases in both colours in force (terminfo's bce). GNU screen
    // erases in its own default colour, tmux in the default foreground (the
    // colour of a cursor standing there), so they and any terminal not named
    // here get spaces.
    constexpr std::array<std::string_view, 6> erasing = {
        "xterm", "linux", "rxvt", "st", "putty", "syncterm",
    };
    if (term == nullptr) return Blanking::Spaces;
    const std::string_view name = term;
    for (const std::string_view family : erasing) {
        if (name.substr(0, family.size()) != family) continue;
        const std::string_view rest = name.substr(family.size());
        if (rest.empty() || rest.front() == '-') return Blanking::Erase;
    }
    return Blanking::Spaces;
}

}  // namespace vx::ansi
