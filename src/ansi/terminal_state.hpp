// What the terminal shows, as far as the renderer knows: its cells as last
// sent, the colours in force and where its cursor stands. Every phase of a
// frame reads it; only the painter changes it.
#pragma once

#include <algorithm>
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

// A pair of colours as a number below colorKeys, for counting or ordering
// cells by their colours.
inline constexpr std::size_t colorKeys = std::size_t{16} * 8;
inline std::size_t colorKey(TextColor fg, TextColor bg) {
    return (static_cast<std::size_t>(fg) & 15) * 8 + (static_cast<std::size_t>(bg) & 7);
}

// One row of what the terminal shows, with the colours in force and where
// the cursor stands: what painting a row changes, and all it changes.
struct RowSnapshot {
    std::array<Cell, Screen::Columns> cells{};
    std::optional<Sgr> sgr;
    std::optional<int> cursorRow, cursorColumn;

    static RowSnapshot of(const Shown& shown, int row) {
        RowSnapshot snapshot{{}, shown.sgr, shown.row, shown.column};
        const auto* const first =
            shown.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1));
        std::copy(first, first + Screen::Columns, snapshot.cells.begin());
        return snapshot;
    }
    void restore(Shown& shown, int row) const {
        std::copy(cells.begin(), cells.end(),
                  shown.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1)));
        shown.sgr = sgr;
        shown.row = cursorRow;
        shown.column = cursorColumn;
    }
    friend bool operator==(const RowSnapshot&, const RowSnapshot&) = default;
};

}  // namespace vx::ansi
