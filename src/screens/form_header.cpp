#include "screens/form_header.hpp"

#include "console/cp437.hpp"

namespace vx::screens {

using namespace console::cp437::literals;

// The logo, the spaced name and the rule. Only space, ░, ▓, █, ▄ and ▀ draw the
// logo; the ▓ cells are painted on light grey, so they stand where the
// painting wants its highlights.
constinit const std::array<std::string_view, 7> FormHeader{
    "   ▄▄▄     ▄▄▄  ▄▄▄▄▄▄▄  ▄▄▄     ▄▄▄    ▄▄▄▄▄▄▄▄    ▄▄▄ ▄▄▄▄     ▄▄▓  qz.vexari"_cp,
    "    ███    ███ ██▀▀▀▀▀██ ▀██▄   ▄██▀    ▀▓    ███   ████▀▀▀██    ▄▄▄   ▄▄▄▄"_cp,
    "░░  ███    ███ ██████▓██    ▀███▀      ▄▄▄▄▄▄▄███   ███   ▓██    █▓█   ███▓ ░░"_cp,
    "    ▀██▄  ░█▓▀ ██▄▄▄▄▄▄▄ ▓██▀   ▀█▓█   ██     ▓██   ███          ███   ▀▀▀▀"_cp,
    "▀▀▓    ▀▀▓▀     ▀▀▀▀▀▀▀▀ ▀▀▀     ▀▀▀    ▀▀▀▀▀▀▀▀▀   ▀▀▓          ▀▀▀        ▓▀▀"_cp,
    "  ▒      v             e         x        a            R            i       ▒"_cp,
    "█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▓"_cp,
};

}  // namespace vx::screens
