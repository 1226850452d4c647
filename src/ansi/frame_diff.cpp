#include "ansi/frame_diff.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace vx::ansi {

namespace {

// The cells of two rows that differ as bytes, from the first to the last,
// as columns from 1; {0, 0} where none does. A word at a time: most rows
// differ in a few cells or none.
std::pair<int, int> differingSpan(const Cell* a, const Cell* b, int columns) {
    static_assert(sizeof(Cell) == 3, "cells compare as bytes");
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    const std::size_t bytes = static_cast<std::size_t>(columns) * sizeof(Cell);
    constexpr std::size_t word = sizeof(std::uint64_t);
    constexpr std::size_t block = 4 * word;
    const auto wordDiff = [&](std::size_t at) {
        std::uint64_t u = 0;
        std::uint64_t v = 0;
        std::memcpy(&u, x + at, word);
        std::memcpy(&v, y + at, word);
        return u ^ v;
    };
    // Four words a step, where most of a row is: a row differs in a few
    // cells or none.
    const auto blockDiffers = [&](std::size_t at) {
        return (wordDiff(at) | wordDiff(at + word) | wordDiff(at + 2 * word) |
                wordDiff(at + 3 * word)) != 0;
    };
    std::size_t first = 0;
    while (first + block <= bytes && !blockDiffers(first)) first += block;
    while (first + word <= bytes && wordDiff(first) == 0) first += word;
    while (first < bytes && x[first] == y[first]) ++first;
    if (first == bytes) return {0, 0};
    std::size_t end = bytes;  // one past the last byte that differs
    while (end >= first + block && !blockDiffers(end - block)) end -= block;
    while (end >= first + word && wordDiff(end - word) == 0) end -= word;
    while (x[end - 1] == y[end - 1]) --end;
    return {static_cast<int>(first / sizeof(Cell)) + 1,
            static_cast<int>((end - 1) / sizeof(Cell)) + 1};
}

}  // namespace

bool FrameDiff::settledRow(int row) const {
    // Blanks whose unseen colour differs keep the cells apart; the row
    // looked right when the screen last held it so, unless the cursor
    // now stands on it and shows a blank's colour.
    const bool cursorHere = cursorVisible_ && row == screen_->shownCursorRow();
    if (!shown_->settled || cursorHere) return false;
    if (settledAt_ && screen_->rowStamp(row) <= *settledAt_) return true;
    const std::size_t bytes = static_cast<std::size_t>(size_.columns) * sizeof(Cell);
    return std::memcmp(&(*settled_)[cellIndex(row, 1)], &screen_->cell(row, 1), bytes) == 0;
}

bool FrameDiff::lookAt(int row, bool& settled) const {
    if (settledRow(row)) {
        settled = true;
        return false;
    }
    // Most rows are the same to the byte; only the others need looking at.
    const std::size_t bytes = static_cast<std::size_t>(size_.columns) * sizeof(Cell);
    return std::memcmp(&shown_->cells[cellIndex(row, 1)], &screen_->cell(row, 1), bytes) != 0;
}

int FrameDiff::firstDirtyIn(int row, int first, int last) const {
    for (int column = first; column <= last; ++column) {
        if (dirty(row, column)) return column;
    }
    return 0;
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
    const std::uint32_t everyRow = (std::uint32_t{1} << size_.rows) - 1;
    std::uint32_t look = everyRow;
    if (shown_->settled && settledAt_) {
        // The rows the screen has not written since they were settled need
        // no look: most of them, in most frames. The visible cursor's row
        // does, for a blank's colour under it.
        look = screen_->rowsWrittenSince(*settledAt_);
        if (cursorVisible_) look |= std::uint32_t{1} << (screen_->shownCursorRow() - 1);
        look &= everyRow;
        std::fill(rows.settled.begin() + 1, rows.settled.begin() + size_.rows + 1, true);
        for (std::uint32_t r = look; r != 0; r &= r - 1) {
            rows.settled[static_cast<std::size_t>(std::countr_zero(r)) + 1] = false;
        }
    }
    for (; look != 0; look &= look - 1) {
        const int row = std::countr_zero(look) + 1;
        const auto r = static_cast<std::size_t>(row);
        if (settledRow(row)) {
            rows.settled[r] = true;
            continue;
        }
        // Only cells that differ as bytes can be dirty.
        const auto [first, last] =
            differingSpan(&shown_->cells[cellIndex(row, 1)], &screen_->cell(row, 1), size_.columns);
        const int dirty = first == 0 ? 0 : firstDirtyIn(row, first, last);
        if (dirty == 0) continue;
        rows.has |= std::uint32_t{1} << (row - 1);
        rows.dirtyCells += static_cast<std::size_t>(last - dirty + 1);
    }
    // Whether the frame is large needs the count itself only once the
    // bound reaches a row's width.
    if (rows.dirtyCells >= static_cast<std::size_t>(size_.columns)) {
        rows.dirtyCells = 0;
        for (std::uint32_t r = rows.has; r != 0; r &= r - 1) {
            rows.dirtyCells += static_cast<std::size_t>(firstDirty(std::countr_zero(r) + 1, true));
        }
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
