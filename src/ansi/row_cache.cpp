#include "ansi/row_cache.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vx::ansi {
namespace {

bool sameCells(const std::array<Cell, Screen::Columns>& a,
               const std::array<Cell, Screen::Columns>& b) {
    static_assert(sizeof(Cell) == 3, "cells compare as bytes");
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace

const PaintedRow* RowCache::find(const RowState& state) {
    for (Entry& entry : entries_) {
        // The small fields first: most entries differ there.
        const RowState& s = entry.state;
        if (s.row != state.row || s.sgr != state.sgr || s.cursorRow != state.cursorRow ||
            s.cursorColumn != state.cursorColumn || s.exactColumn != state.exactColumn ||
            s.erase != state.erase || !sameCells(s.want, state.want) ||
            !sameCells(s.shown, state.shown)) {
            continue;
        }
        entry.used = ++clock_;
        return &entry.painted;
    }
    return nullptr;
}

void RowCache::remember(const RowState& state, PaintedRow painted) {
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
