#include "ansi/row_cache.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace vx::ansi {
namespace {

bool sameCells(const std::array<Cell, Screen::Columns>& a,
               const std::array<Cell, Screen::Columns>& b) {
    static_assert(sizeof(Cell) == 3, "cells compare as bytes");
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

std::size_t hashOf(const RowState& state) {
    const auto cells = [](const std::array<Cell, Screen::Columns>& row) {
        return std::string_view(reinterpret_cast<const char*>(row.data()), sizeof row);
    };
    std::size_t h = std::hash<std::string_view>{}(cells(state.want));
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15U + (h << 6) + (h >> 2); };
    const RowSnapshot& shown = state.shown;
    mix(std::hash<std::string_view>{}(cells(shown.cells)));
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

const PaintedRow* RowCache::find(const RowState& state) {
    lastHash_ = hashOf(state);
    for (Entry& entry : entries_) {
        // The small fields first: most entries differ there.
        const RowState& s = entry.state;
        if (s.row != state.row || s.shown.sgr != state.shown.sgr ||
            s.shown.cursorRow != state.shown.cursorRow ||
            s.shown.cursorColumn != state.shown.cursorColumn ||
            s.exactColumn != state.exactColumn || s.erase != state.erase ||
            !sameCells(s.want, state.want) || !sameCells(s.shown.cells, state.shown.cells)) {
            continue;
        }
        entry.used = ++clock_;
        return &entry.painted;
    }
    return nullptr;
}

void RowCache::remember(const RowState& state, PaintedRow painted) {
    if (std::find(seen_.begin(), seen_.end(), lastHash_) == seen_.end()) {
        seen_[nextSeen_] = lastHash_;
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
