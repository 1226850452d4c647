// Phase two of a frame, which way to paint each row: every way that may
// win is tried from the same start and the shortest is kept, for each row
// (spaces, erases, one colour at a time) and, for a first or a large frame,
// for the whole screen (row by row, by colours, from a blanked screen).
#pragma once

#include "ansi/frame_painter.hpp"
#include "ansi/row_cache.hpp"

namespace vx::ansi {

// Paints what changed onto the painter's terminal. `fresh`: the terminal
// was just cleared, every cell is to be painted. Rows painted before from
// the same state are taken from `cache`, and new ones kept there. Returns
// what it found of the rows, for settling them.
Rows paintChanges(FramePainter& frame, RowCache& cache, bool erase, bool fresh);

// Tries each of `ways` ways from the same start and keeps the one that sent
// the fewest bytes, the earlier on a tie. `save` takes a checkpoint with its
// `bytes()`, `restore` goes back to one; `paint(way)` answers false for a way
// that does not apply.
template <typename Save, typename Restore, typename Paint>
void keepShortest(int ways, const Save& save, const Restore& restore, const Paint& paint) {
    const auto start = save();
    auto best = start;
    bool found = false;
    for (int way = 0; way < ways; ++way) {
        restore(start);
        if (!paint(way)) continue;
        auto now = save();
        if (!found || now.bytes() < best.bytes()) {
            best = std::move(now);
            found = true;
        }
    }
    restore(best);
}

}  // namespace vx::ansi
