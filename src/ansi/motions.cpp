#include "ansi/motions.hpp"

#include <utility>

namespace vx::ansi {

std::optional<std::uint8_t> Motions::rewriteGlyph(int row, int column, const Sgr& sgr) const {
    const Cell& want = diff_->screen().cell(row, column);
    const Cell written{sequences_->glyph(want.ch), sgr.fg, sgr.bg};
    if (diff_->looksSame(written, want, diff_->exact(row, column))) return written.ch;
    if (diff_->dirty(row, column)) return static_cast<std::uint8_t>(' ');
    return std::nullopt;
}

// Whether the cells from `from` up to `to` (not included) come out right
// when written again in the colours in force: a cheap way forward.
bool Motions::rewriteFits(int row, int from, int to, const std::optional<Sgr>& sgr) const {
    if (!sgr) return false;
    for (int column = from; column < to; ++column) {
        if (!rewriteGlyph(row, column, *sgr)) return false;
    }
    return true;
}

// The cheapest way along `row` from column `from` (0: unknown) to `to`.
Motion Motions::horizontal(int row, int from, int to, const std::optional<Sgr>& sgr) const {
    Motion best{"\r", 0};
    if (to > 1) appendCuf(best.bytes, to - 1);
    if (from == 0) return best;
    Motion way;
    if (to == from) return way;
    if (to < from) {
        const int steps = from - to;
        if (static_cast<std::size_t>(steps) <= countedCost(steps)) {
            way.bytes.assign(static_cast<std::size_t>(steps), '\b');
        } else {
            appendCub(way.bytes, steps);
        }
    } else {
        appendCuf(way.bytes, to - from);
        // Each cell written again takes a byte at least.
        const bool mayWin = static_cast<std::size_t>(to - from) <= way.bytes.size();
        if (mayWin && rewriteFits(row, from, to, sgr)) {
            std::string cells;
            for (int column = from; column < to && cells.size() <= way.bytes.size(); ++column) {
                sequences_->appendGlyph(cells, *rewriteGlyph(row, column, *sgr));
            }
            if (cells.size() <= way.bytes.size()) way = Motion{cells, from};
        }
    }
    return way.bytes.size() < best.bytes.size() ? way : best;
}

Motion Motions::to(const Shown& shown, int row, int column, const std::optional<Sgr>& sgr) const {
    Motion best;
    if (shown.row == row && shown.column == column) return best;
    best.bytes = cup(row, column);
    if (!shown.row) return best;
    // A vertical motion, then along the row from `from`.
    auto consider = [&](const std::string& vertical, int from) {
        if (vertical.size() >= best.bytes.size()) return;
        Motion way = horizontal(row, from, column, sgr);
        if (vertical.size() + way.bytes.size() >= best.bytes.size()) return;
        best.bytes = vertical;
        best.bytes += way.bytes;
        best.rewritesFrom = way.rewritesFrom;
    };
    const int from = shown.column.value_or(0);
    const int down = row - *shown.row;
    if (down > 0) {
        // Index, as reverse index below: one row down, never a scroll here.
        consider(down == 1 && sequences_->utf8() ? std::string(ind()) : cud(down), from);
        // CR LF, which such a host leaves as it is; LF never scrolls here,
        // the row it reaches is on the screen.
        std::string lines = from == 1 ? "" : "\r";
        lines.append(static_cast<std::size_t>(down), '\n');
        consider(lines, 1);
    } else if (down == -1 && sequences_->utf8()) {
        consider(std::string(ri()), from);
    } else if (down < 0) {
        consider(cuu(-down), from);
    } else {
        consider({}, from);
    }
    return best;
}

}  // namespace vx::ansi
