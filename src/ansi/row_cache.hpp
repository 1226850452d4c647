// Rows painted before, remembered by everything their bytes depend on: the
// closing animations bring the same rows from the same state again every
// cycle, and a row found here needs none of its ways tried.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ansi/terminal_state.hpp"

namespace vx::ansi {

// What painting one row depends on: the row, what the terminal shows there,
// what the screen holds, the colours in force, where the cursor stands,
// the visible cursor's cell on it and whether erases may be used.
struct RowState {
    RowSnapshot shown;
    std::array<Cell, Screen::Columns> want{};
    int row = 0;
    int exactColumn = 0;  // 0: no visible cursor on the row
    bool erase = false;
    friend bool operator==(const RowState&, const RowState&) = default;
};

// What painting it sent and left.
struct PaintedRow {
    std::string bytes;
    RowSnapshot after;
};

// Only a state met a second time is kept: the animations' rows come back
// every cycle, the rest (the title, typing) seldom or never.
class RowCache {
  public:
    // The row as painted from `state` before, or null.
    const PaintedRow* find(const RowState& state);
    // What painting from the state last looked for gave.
    void remember(const RowState& state, PaintedRow painted);
    void clear() {
        entries_.clear();
        seen_.fill(0);
    }

  private:
    // More than a cycle of the abandon animation's box, and small beside
    // the rest: about a kilobyte an entry.
    static constexpr std::size_t capacity = 16;
    struct Entry {
        RowState state;
        PaintedRow painted;
        std::uint64_t used = 0;
    };
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    // Hashes of states met once, the oldest replaced first.
    std::array<std::size_t, capacity> seen_{};
    std::size_t nextSeen_ = 0;
    std::size_t lastHash_ = 0;
};

}  // namespace vx::ansi
