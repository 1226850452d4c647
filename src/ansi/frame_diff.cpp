#include "ansi/frame_diff.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace vx::ansi {

bool FrameDiff::lookAt(int row, bool& settled) const {
    // Most rows are the same to the byte; only the others need looking at.
    static_assert(sizeof(Cell) == 3, "cells compare as bytes");
    const Cell* have = &shown_->cells[cellIndex(row, 1)];
    const Cell* want = &screen_->cell(row, 1);
    const std::size_t bytes = static_cast<std::size_t>(size_.columns) * sizeof(Cell);
    // Blanks whose unseen colour differs keep the cells apart; the row
    // looked right when the screen last held it so, unless the cursor
    // now stands on it and shows a blank's colour.
    const bool cursorHere = cursorVisible_ && row == screen_->shownCursorRow();
    if (shown_->settled && !cursorHere &&
        std::memcmp(&(*settled_)[cellIndex(row, 1)], want, bytes) == 0) {
        settled = true;
        return false;
    }
    return std::memcmp(have, want, bytes) != 0;
}

int FrameDiff::firstDirty(int row, bool count) const {
    int dirtyCells = 0;
    for (int column = 1; column <= size_.columns; ++column) {
        if (!dirty(row, column)) continue;
        if (!count) return column;
        ++dirtyCells;
    }
    return dirtyCells;
}

RowMix FrameDiff::mixOf(int row) const {
    RowMix mix;
    std::optional<Cell> first;
    // No erase is shorter than spaces for fewer than four cells.
    constexpr int shortest = 4;
    int run = 0;  // blanks to paint since the last text to paint
    for (int column = 1; column <= size_.columns; ++column) {
        if (!dirty(row, column)) continue;
        const Cell& cell = screen_->cell(row, column);
        if (sequences_->blankGlyph(cell)) {
            mix.blanks = mix.blanks || ++run >= shortest;
            continue;
        }
        run = 0;
        if (!first) {
            first = cell;
        } else if (cell.fg != first->fg || cell.bg != first->bg) {
            mix.colors = true;
        }
    }
    return mix;
}

Rows FrameDiff::changedRows() const {
    Rows rows;
    rows.differ = true;
    for (int row = 1; row <= size_.rows; ++row) {
        bool& settled = rows.settled[static_cast<std::size_t>(row)];
        const int dirty = lookAt(row, settled) ? firstDirty(row, true) : 0;
        rows.has[static_cast<std::size_t>(row)] = dirty > 0;
        rows.dirtyCells += static_cast<std::size_t>(dirty);
    }
    return rows;
}

Cell FrameDiff::commonBlank() const {
    std::array<int, colorKeys> count{};
    for (int row = 1; row <= size_.rows; ++row) {
        for (int column = 1; column <= size_.columns; ++column) {
            const Cell& cell = screen_->cell(row, column);
            if (!sequences_->blankGlyph(cell)) continue;
            ++count[colorKey(cell.fg, cell.bg)];
        }
    }
    const auto most = std::max_element(count.begin(), count.end()) - count.begin();
    return Cell{' ', static_cast<TextColor>(most / 8), static_cast<TextColor>(most % 8)};
}

}  // namespace vx::ansi
