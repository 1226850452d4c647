#include "ansi/row_cache.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace vx::ansi {
namespace {

bool sameCells(const std::array<Cell, Screen::Columns>& a, const Cell* b) {
    static_assert(sizeof(Cell) == 3, "cells compare as bytes");
    return std::memcmp(a.data(), b, sizeof a) == 0;
}

// Only for a state not found, which is painted anyway.
std::size_t hashOf(const RowState& state) {
    const RowSnapshot& shown = state.shown;
    const std::string_view cells(reinterpret_cast<const char*>(shown.cells.data()),
                                 sizeof shown.cells);
    auto h = static_cast<std::size_t>(state.wantHash);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15U + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>{}(cells));
    mix(static_cast<std::size_t>(state.row) * 131 + static_cast<std::size_t>(state.exactColumn));
    mix(static_cast<std::size_t>(shown.cursorRow.value_or(-1) + 1) * 131 +
        static_cast<std::size_t>(shown.cursorColumn.value_or(-1) + 1));
    if (shown.sgr) {
        mix(static_cast<std::size_t>(shown.sgr->fg) * 16 + static_cast<std::size_t>(shown.sgr->bg) +
            (shown.sgr->bold ? 512U : 256U));
    }
    mix(state.erase ? 1 : 2);
    return h | 1;  // never 0, which marks a free place
}

}  // namespace

RowState RowKey::state() const {
    RowState s;
    std::copy(shown, shown + Screen::Columns, s.shown.cells.begin());
    s.shown.sgr = sgr;
    s.shown.cursorRow = cursorRow;
    s.shown.cursorColumn = cursorColumn;
    std::copy(want, want + Screen::Columns, s.want.begin());
    s.wantHash = wantHash;
    s.row = row;
    s.exactColumn = exactColumn;
    s.erase = erase;
    return s;
}

const PaintedRow* RowCache::find(const RowKey& key) {
    for (Entry& entry : entries_) {
        // The small fields first: most entries differ there.
        const RowState& s = entry.state;
        if (s.wantHash != key.wantHash || s.row != key.row || s.shown.sgr != key.sgr ||
            s.shown.cursorRow != key.cursorRow || s.shown.cursorColumn != key.cursorColumn ||
            s.exactColumn != key.exactColumn || s.erase != key.erase ||
            !sameCells(s.want, key.want) || !sameCells(s.shown.cells, key.shown)) {
            continue;
        }
        entry.used = ++clock_;
        return &entry.painted;
    }
    return nullptr;
}

void RowCache::remember(const RowState& state, PaintedRow painted) {
    const std::size_t hash = hashOf(state);
    if (std::find(seen_.begin(), seen_.end(), hash) == seen_.end()) {
        seen_[nextSeen_] = hash;
        nextSeen_ = (nextSeen_ + 1) % seen_.size();
        return;
    }
    if (entries_.size() < capacity) {
        entries_.push_back({state, std::move(painted), ++clock_});
        return;
    }
    // The one used longest ago makes room.
    Entry& oldest =
        *std::min_element(entries_.begin(), entries_.end(),
                          [](const Entry& a, const Entry& b) { return a.used < b.used; });
    oldest = {state, std::move(painted), ++clock_};
}

}  // namespace vx::ansi
