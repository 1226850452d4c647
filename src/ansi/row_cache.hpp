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
    std::uint64_t wantHash = 0;  // the screen's hash of `want`, kept as it was written
    int row = 0;
    int exactColumn = 0;  // 0: no visible cursor on the row
    bool erase = false;
    friend bool operator==(const RowState&, const RowState&) = default;
};

// A row's state read where it stands, without a copy: what a look in the
// cache compares.
struct RowKey {
    const Cell* shown = nullptr;  // Screen::Columns cells each
    const Cell* want = nullptr;
    std::uint64_t wantHash = 0;
    std::optional<Sgr> sgr;
    std::optional<int> cursorRow, cursorColumn;
    int row = 0;
    int exactColumn = 0;
    bool erase = false;
    // The state to keep.
    RowState state() const;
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
    // The row as painted from `key`'s state before, or null.
    const PaintedRow* find(const RowKey& key);
    // What painting from `state`, not found, gave.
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
};

}  // namespace vx::ansi
