#include "ansi/frame_painter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vx::ansi {

void FramePainter::eraseScreen(bool reset) {
    const Cell blank = diff_.commonBlank();
    // Its foreground too, so that a field's blank under the cursor
    // needs no sending later.
    setBlankColors(blank.bg, blank.fg, reset);
    out_ += ed();
    shown_->settled = false;
    markErased(1, 1, Screen::Rows * Screen::Columns);
}

void FramePainter::clearUnknown() {
    out_ += sgrReset();
    out_ += ed();
    shown_->settled = false;
    shown_->sgr.reset();
    shown_->cells.fill(unknownCell);
}

void FramePainter::paintRow(int row, bool erase) {
    for (int column = 1; column <= diff_.size().columns; ++column) {
        if (!diff_.dirty(row, column)) continue;
        if (erase) {
            int next = column;
            if (tryErase(row, column, next)) {
                column = next - 1;
                continue;
            }
        }
        goAndPaint(row, column);
    }
}

bool FramePainter::paintByColors(int firstRow, int lastRow, std::size_t limit) {
    // Each colour's place in the order, by its colours and boldness; 0:
    // not yet placed.
    std::array<std::uint16_t, colorKeys * 2> place{};
    const auto key = [](const Sgr& sgr) {
        return colorKey(sgr.fg, sgr.bg) * 2 + (sgr.bold ? 1 : 0);
    };
    std::uint16_t count = 0;
    if (shown_->sgr) place[key(*shown_->sgr)] = ++count;
    // The cells to paint with their colour's place in the order, top left
    // first; ordered by colour, each colour keeps that order.
    struct Pending {
        std::uint16_t color;
        std::uint16_t cell;
    };
    std::vector<Pending> cells;
    cells.reserve(static_cast<std::size_t>(lastRow - firstRow + 1) * Screen::Columns);
    // How many cells each place has.
    std::array<std::uint16_t, colorKeys * 2 + 1> starts{};
    // Where a limit may stop the pass before it starts: what the cells
    // cost at least, each after the one before it of its colour.
    const bool limited = limit != std::numeric_limits<std::size_t>::max();
    std::array<PaintedText, colorKeys * 2 + 1> lastOf{};
    std::size_t least = out_.size();
    const Screen& screen = diff_.screen();
    for (int row = firstRow; row <= lastRow; ++row) {
        if (!diff_.rowDiffers(row)) continue;
        for (int column = 1; column <= diff_.size().columns; ++column) {
            const Cell& cell = screen.cell(row, column);
            if (sequences_->blankGlyph(cell) || !diff_.dirty(row, column)) continue;
            std::uint16_t& at = place[key(sequences_->sgrOf(cell))];
            if (at == 0) {
                at = ++count;
                if (count > 1) least += sequences_->shortestColorChange();
            }
            ++starts[at];
            cells.push_back({at, static_cast<std::uint16_t>(cellIndex(row, column))});
            if (limited) {
                const std::uint8_t ch = sequences_->glyph(cell.ch);
                least += leastBytes(lastOf[at], row, column, ch);
                lastOf[at] = {row, column, ch};
            }
        }
    }
    if (limited && least >= limit) return false;
    // A counting sort, which keeps each colour's cells in order.
    std::uint16_t next = 0;
    for (std::uint16_t& start : starts) {
        start = std::exchange(next, static_cast<std::uint16_t>(next + start));
    }
    std::vector<std::uint16_t> order(cells.size());
    for (const Pending& cell : cells) order[starts[cell.color]++] = cell.cell;
    for (const std::uint16_t at : order) {
        const int row = at / Screen::Columns + 1;
        const int column = at % Screen::Columns + 1;
        // A cell may have come out right on the way to another.
        if (diff_.dirty(row, column)) goAndPaint(row, column);
        if (out_.size() >= limit) break;
    }
    return out_.size() < limit;
}

// What a cell of text costs at least after `last`, the cell before it of
// its colour (row 0: none): its glyph, unless REP may repeat the one
// before it, and the shortest motion there. Only its own colour's turn
// paints it, so it still differs when reached.
std::size_t FramePainter::leastBytes(const PaintedText& last, int row, int column,
                                     std::uint8_t ch) const {
    const std::size_t glyph = sequences_->glyphBytes(ch);
    if (last.row == 0) return glyph;
    if (last.row == row && last.column + 1 == column) {
        const bool repeats = sequences_->profile().repeat == Repeat::Rep && last.ch == ch;
        return repeats ? 0 : glyph;
    }
    // Past the last column the cursor's column is not known.
    const int from = last.column == diff_.size().columns ? 0 : last.column + 1;
    return glyph + leastMotion(last.row, from, row, column);
}

// The fewest bytes a motion from (`fromRow`, `from`; 0: not known) to a
// cell takes: as Motions would choose it, with each cell written again on
// the way counted at one byte.
std::size_t FramePainter::leastMotion(int fromRow, int from, int row, int column) const {
    if (fromRow == row && from == column) return 0;
    const auto along = [column](int start) -> std::size_t {
        const std::size_t home = 1 + (column > 1 ? countedCost(column - 1) : 0);
        if (start == 0) return home;
        if (start == column) return 0;
        const int steps = column > start ? column - start : start - column;
        return std::min(home, std::min(static_cast<std::size_t>(steps), countedCost(steps)));
    };
    const int down = row - fromRow;
    std::size_t relative = along(from);
    if (down != 0) {
        const int rows = down > 0 ? down : -down;
        // Index and reverse index, in UTF-8 only.
        relative += sequences_->utf8() && rows == 1 ? 2 : countedCost(rows);
        if (down > 0) {
            // CR LF.
            const std::size_t feeds = static_cast<std::size_t>(down) + (from == 1 ? 0 : 1);
            relative = std::min(relative, feeds + along(1));
        }
    }
    return std::min(cupCost(row, column), relative);
}

// An erase for the run of blanks from `column` where it is shorter than
// spaces; `next` is the first column after what it covered.
bool FramePainter::tryErase(int row, int column, int& next) {
    const Screen& screen = diff_.screen();
    const int columns = diff_.size().columns;
    const Cell& want = screen.cell(row, column);
    if (!sequences_->blankGlyph(want) || diff_.exact(row, column)) return false;
    int end = column;  // the run's last column
    int lastDirty = column;
    while (end < columns) {
        const Cell& cell = screen.cell(row, end + 1);
        if (!sequences_->blankGlyph(cell) || cell.bg != want.bg || diff_.exact(row, end + 1)) {
            break;
        }
        ++end;
        if (diff_.dirty(row, end)) lastDirty = end;
    }
    const int count = lastDirty - column + 1;
    // Spaces cost a byte a cell and leave the cursor behind the run; an
    // erase leaves it at the start, and all but one to the end of the row
    // also need a motion over the run.
    const bool toRowEnd = end == columns;
    const std::size_t cost = toRowEnd ? el().size() : countedCost(count) + countedCost(count);
    if (cost >= static_cast<std::size_t>(count)) return false;
    moveTo(row, column);
    setBlankColors(want.bg, std::nullopt, false);
    if (toRowEnd) {
        out_ += el();
        markErased(row, column, columns - column + 1);
    } else {
        appendEch(out_, count);
        markErased(row, column, count);
    }
    next = lastDirty + 1;
    return true;
}

// Goes to a cell and paints it, setting its colours before the motion when
// that lets the motion write the cells on the way again (spaces in the new
// background) instead of jumping over them.
void FramePainter::goAndPaint(int row, int column) {
    const Cell& want = diff_.screen().cell(row, column);
    const bool blankOnly = sequences_->blankGlyph(want) && !diff_.exact(row, column);
    if (shown_->row == row && shown_->column == column) {
        // Most cells of a row painted left to right: the cursor is there.
        setColors(want, blankOnly);
        put(row, column);
        return;
    }
    const MotionPlan plain = motions_.plan(*shown_, row, column, shown_->sgr);
    // No motion is shorter than none.
    if (plain.bytes > 0) {
        const Sgr after = sequences_->colorsAfter(shown_->sgr, want, blankOnly, false);
        if (Sequences::sendsColors(shown_->sgr, after, false)) {
            const MotionPlan recoloured = motions_.plan(*shown_, row, column, after);
            if (recoloured.bytes < plain.bytes) {
                setColors(want, blankOnly);
                follow(recoloured, row, column);
                put(row, column);
                return;
            }
        }
    }
    follow(plain, row, column);
    setColors(want, blankOnly);
    put(row, column);
}

void FramePainter::put(int row, int column) {
    const Cell& want = diff_.screen().cell(row, column);
    const std::uint8_t ch = sequences_->glyph(want.ch);
    sequences_->appendGlyph(out_, ch);
    shown_->cells[cellIndex(row, column)] = Cell{ch, shown_->sgr->fg, shown_->sgr->bg};
    // Past the last column terminals disagree where the cursor is.
    if (column == diff_.size().columns) {
        shown_->column.reset();
    } else {
        shown_->column = column + 1;
    }
    shown_->row = row;
    if (sequences_->profile().repeat == Repeat::Rep) repeatAfter(row, column, ch);
}

// The character just written again, by REP, over the cells after it that
// show it in the colours in force, up to the last of them to paint, where
// that is shorter than writing them. Never into the last column, past which
// terminals disagree where the cursor is.
void FramePainter::repeatAfter(int row, int column, std::uint8_t ch) {
    const Cell written{ch, shown_->sgr->fg, shown_->sgr->bg};
    const Screen& screen = diff_.screen();
    int lastDirty = column;
    for (int c = column + 1; c < diff_.size().columns; ++c) {
        const Cell& want = screen.cell(row, c);
        if (sequences_->glyph(want.ch) != ch ||
            !diff_.looksSame(written, want, diff_.exact(row, c))) {
            break;
        }
        if (diff_.dirty(row, c)) lastDirty = c;
    }
    const int count = lastDirty - column;
    if (count == 0) return;
    if (countedCost(count) >= sequences_->glyphBytes(ch) * static_cast<std::size_t>(count)) return;
    appendRep(out_, count);
    for (int c = column + 1; c <= lastDirty; ++c) shown_->cells[cellIndex(row, c)] = written;
    shown_->column = lastDirty + 1;
}

// Erased cells take both colours in force, as xterm and its kin do; the
// foreground shows only under a visible cursor.
void FramePainter::markErased(int row, int column, int count) {
    const Cell blank{' ', shown_->sgr->fg, shown_->sgr->bg};
    const std::size_t first = cellIndex(row, column);
    const std::size_t last =
        std::min(first + static_cast<std::size_t>(count), shown_->cells.size());
    std::fill(shown_->cells.begin() + static_cast<std::ptrdiff_t>(first),
              shown_->cells.begin() + static_cast<std::ptrdiff_t>(last), blank);
}

void FramePainter::follow(const MotionPlan& plan, int row, int column) {
    auto& shown = *shown_;
    motions_.spell(out_, plan, shown, row, column, shown.sgr);
    if (plan.along == MotionPlan::Along::Rewrite) {
        // The cells written again take the colours in force.
        for (int c = plan.from; c < column; ++c) {
            const std::uint8_t written = *motions_.rewriteGlyph(row, c, *shown.sgr);
            shown.cells[cellIndex(row, c)] = Cell{written, shown.sgr->fg, shown.sgr->bg};
        }
    }
    shown.row = row;
    shown.column = column;
}

void FramePainter::deleteCell(int row, int column) {
    moveTo(row, column);
    out_ += dch();
    const int columns = diff_.size().columns;
    auto* const first = shown_->cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, column));
    auto* const end = shown_->cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, columns));
    std::copy(first + 1, end + 1, first);
    markErased(row, columns, 1);
}

void FramePainter::moveTo(int row, int column) {
    follow(motions_.plan(*shown_, row, column, shown_->sgr), row, column);
}

// The colours a blank or an erase needs: the background, and the foreground
// only when asked for.
void FramePainter::setBlankColors(TextColor bg, std::optional<TextColor> fg, bool reset) {
    const auto& sgr = shown_->sgr;
    if (!reset && sgr && sgr->bg == bg && (!fg || sgr->fg == *fg)) return;
    if (reset || !sgr || (fg && sgr->bold && !sequences_->sgrOf(Cell{' ', *fg, bg}).bold)) {
        setColors(Cell{' ', fg.value_or(TextColor::LightGrey), bg}, false, true);
        return;
    }
    if (fg) {
        setColors(Cell{' ', *fg, bg}, false);
        return;
    }
    sequences_->appendBackground(out_, bg);
    shown_->sgr->bg = bg;
}

void FramePainter::setColors(const Cell& want, bool blankOnly, bool reset) {
    shown_->sgr = sequences_->appendColorChange(out_, shown_->sgr, want, blankOnly, reset);
}

}  // namespace vx::ansi
