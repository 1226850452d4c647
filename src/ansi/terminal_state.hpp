// What the terminal shows, as far as the renderer knows: its cells as last
// sent, the colours in force and where its cursor stands. Every phase of a
// frame reads it; only the painter changes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/screen.hpp"

namespace vx::ansi {

using console::Cell;
using console::Screen;
using console::TextColor;

// The colours in force.
struct Sgr {
    TextColor fg;
    TextColor bg;
    bool bold;
    friend bool operator==(const Sgr&, const Sgr&) = default;
};

// The part of the screen the terminal has: rows or columns beyond are never
// drawn.
struct Size {
    int rows = Screen::Rows;
    int columns = Screen::Columns;
    // The terminal has columns beyond the screen's, which a delete would
    // pull into its last one.
    bool wider = false;
};

using Cells = std::array<Cell, Screen::Cells>;

struct Shown {
    Cells cells{};
    std::optional<Sgr> sgr;
    std::optional<int> row;
    std::optional<int> column;
    // The cells have not been touched since the frame that left the
    // terminal showing the renderer's settled screen: a row the screen still
    // holds as it was then needs no look.
    bool settled = false;
};

// Cells the terminal's state is not known for never look like anything.
inline constexpr auto unknownFg = static_cast<TextColor>(0xFE);
inline constexpr Cell unknownCell{0, unknownFg, TextColor::Black};

inline std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>(row - 1) * Screen::Columns +
           static_cast<std::size_t>(column - 1);
}

}  // namespace vx::ansi
