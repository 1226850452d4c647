#include "ansi/paint_ways.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <string>

namespace vx::ansi {
namespace {

// Only a row's cells change while it is painted: what it takes to try the
// ways of painting it one after the other.
class RowCheckpoints {
  public:
    RowCheckpoints(FramePainter& frame, int row)
        : frame_(&frame), row_(row), start_(frame.out().size()) {}

    struct Checkpoint {
        RowSnapshot shown;
        std::string tail;  // what was sent since the row began
        std::size_t bytes() const { return tail.size(); }
    };

    Checkpoint save() const {
        return {RowSnapshot::of(frame_->shown(), row_), frame_->out().substr(start_)};
    }

    void restore(const Checkpoint& c) const {
        c.shown.restore(frame_->shown(), row_);
        frame_->out().resize(start_);
        frame_->out() += c.tail;
    }

  private:
    FramePainter* frame_;
    int row_;
    std::size_t start_;
};

// The whole terminal and everything sent, for the ways of a whole frame.
// The terminal's cells are kept off the stack: three of them would take
// most of an idle caller's stack for good.
struct FrameCheckpoint {
    std::shared_ptr<const Shown> shown;
    std::string out;
    std::size_t bytes() const { return out.size(); }
};

void paintRowsEach(FramePainter& frame, RowCache& cache, bool erase, const Rows& rows);

// For each row, what painting it and the rows below it on the cleared
// terminal, left to right, sends at least: each glyph (none where REP may
// repeat the one before it), and a colour change between text of two
// colours.
using RowBytes = std::array<std::size_t, Screen::Rows + 2>;
RowBytes leastBytesByRows(const FramePainter& frame) {
    const Sequences& sequences = frame.sequences();
    const Screen& screen = frame.diff().screen();
    const bool rep = sequences.profile().repeat == Repeat::Rep;
    const std::size_t colorChange = sequences.shortestColorChange();
    RowBytes least{};
    for (int row = frame.diff().size().rows; row >= 1; --row) {
        std::size_t bytes = 0;
        const Cell* last = nullptr;  // the text before, on this row
        int lastColumn = 0;
        for (int column = 1; column <= frame.diff().size().columns; ++column) {
            const Cell& cell = screen.cell(row, column);
            if (sequences.blankGlyph(cell)) continue;
            const std::uint8_t ch = sequences.glyph(cell.ch);
            const bool sameColors = last != nullptr && last->fg == cell.fg && last->bg == cell.bg;
            const bool repeats =
                rep && sameColors && lastColumn + 1 == column && sequences.glyph(last->ch) == ch;
            if (!repeats) bytes += sequences.glyphBytes(ch);
            if (last != nullptr && !sameColors) bytes += colorChange;
            last = &cell;
            lastColumn = column;
        }
        const auto r = static_cast<std::size_t>(row);
        least[r] = least[r + 1] + bytes;
    }
    return least;
}

// Every row that differs once, left to right, with erases where allowed and
// shorter. Stops, answering false, once the frame holds more than `limit`
// bytes or, by `least`, would.
bool paintStraight(FramePainter& frame, bool erase,
                   std::size_t limit = std::numeric_limits<std::size_t>::max(),
                   const RowBytes* least = nullptr) {
    for (int row = 1; row <= frame.diff().size().rows; ++row) {
        if (least != nullptr &&
            frame.out().size() + (*least)[static_cast<std::size_t>(row)] > limit) {
            return false;
        }
        if (frame.diff().rowDiffers(row)) frame.paintRow(row, erase);
        if (frame.out().size() > limit) return false;
    }
    return true;
}

// The whole screen one colour at a time, then the blanks left over.
void paintFrameByColors(FramePainter& frame, RowCache& cache, bool erase) {
    frame.paintByColors(1, frame.diff().size().rows);
    paintRowsEach(frame, cache, erase, Rows::all());
}

// Whether deleting the row's first cell to paint might bring the rest in
// line: a Backspace at the end of a field, where all after it is blank.
int cellToDelete(const FramePainter& frame, int row) {
    const FrameDiff& diff = frame.diff();
    if (diff.size().wider) return 0;
    const int column = diff.firstDirtyColumn(row);
    if (column == 0 || column >= diff.size().columns) return 0;
    const Screen& screen = diff.screen();
    for (int c = column; c <= diff.size().columns; ++c) {
        if (!frame.sequences().blankGlyph(screen.cell(row, c))) return 0;
    }
    return column;
}

// One row that differs, the shortest of its ways; true when there were
// several to try.
bool paintRowShortest(FramePainter& frame, int row, bool erase) {
    enum RowWay { Spaces, Erases, ByColors, Deletes, RowWays };
    // Erases need blanks to make, colour passes two colours at least; a row
    // with neither, and no cell a delete might take, has one way only.
    const RowMix mix = frame.diff().mixOf(row);
    const bool tryErases = erase && mix.blanks;
    const int deleted = erase && frame.shown().sgr ? cellToDelete(frame, row) : 0;
    if (!tryErases && !mix.colors && deleted == 0) {
        frame.paintRow(row, false);
        return false;
    }
    const RowCheckpoints checkpoints(frame, row);
    keepShortest(
        RowWays, [&] { return checkpoints.save(); },
        [&](const RowCheckpoints::Checkpoint& c) { checkpoints.restore(c); },
        [&](int way) {
            switch (way) {
                case Spaces:
                    frame.paintRow(row, false);
                    return true;
                case Erases:
                    if (!tryErases) return false;
                    frame.paintRow(row, true);
                    return true;
                case ByColors:
                    if (!mix.colors) return false;
                    frame.paintByColors(row, row);
                    frame.paintRow(row, false);  // the blanks left over
                    return true;
                default:
                    if (deleted == 0) return false;
                    frame.deleteCell(row, deleted);
                    frame.paintRow(row, erase);  // what the shift left to paint
                    return true;
            }
        });
    return true;
}

RowKey keyOf(FramePainter& frame, int row, bool erase) {
    const Shown& shown = frame.shown();
    RowKey state;
    state.shown = &shown.cells[cellIndex(row, 1)];
    state.want = &frame.diff().screen().cell(row, 1);
    state.wantHash = frame.diff().screen().rowHash(row);
    state.sgr = shown.sgr;
    state.cursorRow = shown.row;
    state.cursorColumn = shown.column;
    state.row = row;
    state.exactColumn = frame.diff().exactColumn(row);
    state.erase = erase;
    return state;
}

PaintedRow paintedOf(FramePainter& frame, int row, std::size_t start) {
    return {frame.out().substr(start), RowSnapshot::of(frame.shown(), row)};
}

void repaint(FramePainter& frame, int row, const PaintedRow& painted) {
    painted.after.restore(frame.shown(), row);
    frame.out() += painted.bytes;
}

// Every row that differs, of those that may, each the shortest of its ways;
// painting a row changes no other.
void paintRowsEach(FramePainter& frame, RowCache& cache, bool erase, const Rows& rows) {
    const FrameDiff& diff = frame.diff();
    for (std::uint32_t left = rows.has; left != 0; left &= left - 1) {
        const int row = std::countr_zero(left) + 1;
        if (row > diff.size().rows) break;
        if (!rows.differ && !diff.rowDiffers(row)) continue;
        const RowKey key = keyOf(frame, row, erase);
        if (const PaintedRow* painted = cache.find(key)) {
            repaint(frame, row, *painted);
            continue;
        }
        // The key reads the row where it stands, which painting changes.
        const RowState state = key.state();
        const std::size_t start = frame.out().size();
        paintRowShortest(frame, row, erase);
        cache.remember(state, paintedOf(frame, row, start));
    }
}

}  // namespace

Rows paintChanges(FramePainter& frame, RowCache& cache, bool erase, bool fresh) {
    const auto save = [&] {
        return FrameCheckpoint{std::make_shared<const Shown>(frame.shown()), frame.out()};
    };
    const auto restore = [&](const FrameCheckpoint& c) {
        frame.shown() = *c.shown;
        frame.out() = c.out;
    };
    if (fresh) {
        // A repaint (the start, Ctrl-L, a resume, a resize): every row once,
        // left to right, or every colour once, whichever is shorter, rows
        // on a tie. Each is one pass; trying each row's ways as well would
        // cost several times the frame for a few bytes. The likelier winner
        // goes first (colours where their changes cost much, as 24-bit ones
        // do), and the other stops as soon as it can no longer win.
        // The terminal was just cleared, every cell alike: going back to
        // that takes no copy of it.
        Shown& shown = frame.shown();
        const Cell blank = shown.cells.front();
        const auto sgr = shown.sgr;
        const auto row = shown.row;
        const auto column = shown.column;
        const bool settled = shown.settled;
        const std::size_t start = frame.out().size();
        // Room for most screens at once: a few bytes a cell.
        frame.out().reserve(start + Screen::Cells * 8);
        const auto clear = [&] {
            frame.out().resize(start);
            shown.cells.fill(blank);
            shown.sgr = sgr;
            shown.row = row;
            shown.column = column;
            shown.settled = settled;
        };
        const auto byColors = [&](std::size_t limit) {
            // Then the blanks left over.
            return frame.paintByColors(1, frame.diff().size().rows, limit) &&
                   paintStraight(frame, erase, limit - 1) && frame.out().size() < limit;
        };
        if (frame.sequences().profile().colors == ColorMode::TrueColor) {
            byColors(std::numeric_limits<std::size_t>::max());
            const FrameCheckpoint first = save();
            clear();
            const RowBytes least = leastBytesByRows(frame);
            if (!paintStraight(frame, erase, first.bytes(), &least)) restore(first);
        } else {
            paintStraight(frame, erase);
            const FrameCheckpoint first = save();
            clear();
            if (!byColors(first.bytes())) restore(first);
        }
        return {};
    }
    // Painting a row changes no other, so only these can need it.
    const Rows rows = frame.diff().changedRows();
    const std::size_t dirty = rows.dirtyCells;
    if (dirty == 0) return rows;
    // Each row is already the shortest of its ways; a frame that changes
    // much is also tried whole with spaces, and from a blanked screen, so
    // that it never costs more than either.
    const bool large = dirty >= static_cast<std::size_t>(frame.diff().size().columns);
    if (!erase || !large) {
        paintRowsEach(frame, cache, erase, rows);
        return rows;
    }
    keepShortest(4, save, restore, [&](int way) {
        switch (way) {
            case 0:
                paintRowsEach(frame, cache, true, rows);
                break;
            case 1:
                paintRowsEach(frame, cache, false, rows);
                break;
            case 2:
                frame.eraseScreen(false);
                paintRowsEach(frame, cache, true, Rows::all());
                break;
            default:
                frame.eraseScreen(false);
                paintFrameByColors(frame, cache, true);
                break;
        }
        return true;
    });
    return rows;
}

}  // namespace vx::ansi
