// The screen the core shows once it has taken the keys given, as 25 rows of
// UTF-8 text: what the door's caller must see at the same point.
// Usage: door_model [KEY...]   Enter Esc Down Up Backspace, or =TEXT for
// one key a character (CP437 bytes written as UTF-8).
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/program.hpp"
#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "unit/support/test_console.hpp"

namespace {

namespace keys = vx::console::keys;

bool addKey(vx::testing::TestConsole& model, std::string_view name) {
    struct Named {
        std::string_view name;
        std::string_view key;
    };
    static constexpr Named named[] = {{"Enter", keys::Enter},
                                      {"Esc", keys::Esc},
                                      {"Down", keys::Down},
                                      {"Up", keys::Up},
                                      {"Backspace", keys::Backspace}};
    if (!name.empty() && name[0] == '=') {
        model.keys.type(name.substr(1));  // ASCII: the same bytes in CP437
        return true;
    }
    for (const Named& n : named) {
        if (n.name == name) {
            model.keys.add(n.key);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    vx::testing::TestConsole model;
    for (int i = 1; i < argc; ++i) {
        if (!addKey(model, argv[i])) {
            std::fprintf(stderr, "door_model: no key '%s'\n", argv[i]);
            return 2;
        }
    }
    try {
        vx::app::runProgram(model.console, model.files);
    } catch (...) {
        // The keys ran out where the caller's screen is compared, or the
        // run ended; either way the screen is the one to show.
    }
    _setmode(_fileno(stdout), _O_BINARY);
    const vx::console::Screen& screen = model.screen();
    for (int row = 1; row <= vx::console::Screen::Rows; ++row) {
        std::string line;
        for (int column = 1; column <= vx::console::Screen::Columns; ++column) {
            const std::uint8_t ch = screen.cell(row, column).ch;
            vx::console::cp437::appendUtf8(line, ch == 0 ? std::uint8_t{' '} : ch);
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
