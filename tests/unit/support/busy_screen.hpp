// The costliest screen to repaint: every cell a different glyph and colour
// from its neighbour, the bottom row blank. The tests hold its bytes, the
// bench its time.
#pragma once

#include <string_view>

#include "console/screen.hpp"

namespace vx::testing {

inline console::Screen busyScreen() {
    console::Screen screen;
    screen.hideCursor();
    for (int row = 1; row <= console::Screen::Rows - 1; ++row) {
        for (int column = 1; column <= console::Screen::Columns; ++column) {
            const int n = row * console::Screen::Columns + column;
            screen.setColor(static_cast<console::TextColor>(n % 16),
                            static_cast<console::TextColor>((n / 16) % 8));
            screen.placeCursor(row, column);
            const char ch = static_cast<char>(0xB0 + n % 48);
            screen.writeText(std::string_view(&ch, 1));
        }
    }
    return screen;
}

}  // namespace vx::testing
