// A screen's text read back, for tests that look for words where a screen
// puts them.
#pragma once

#include <string>

#include "console/screen.hpp"

namespace vx::testing {

// A row's characters as CP437 bytes, all 80 of them.
inline std::string rowText(const console::Screen& screen, int row) {
    std::string text(console::Screen::Columns, ' ');
    for (int column = 1; column <= console::Screen::Columns; ++column) {
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(screen.cell(row, column).ch);
    }
    return text;
}

}  // namespace vx::testing
