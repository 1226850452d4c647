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

std::optional<std::size_t> Motions::rewriteBytes(int row, int from, int to, const Sgr& sgr,
                                                 std::size_t limit) const {
    std::size_t bytes = 0;
    for (int column = from; column < to; ++column) {
        const std::optional<std::uint8_t> glyph = rewriteGlyph(row, column, sgr);
        if (!glyph) return std::nullopt;
        if (bytes <= limit) bytes += sequences_->glyphBytes(*glyph);
    }
    return bytes;
}

// The cheapest way along `row` from column `from` (0: unknown) to `to`.
void Motions::horizontal(MotionPlan& plan, int row, int from, int to,
                         const std::optional<Sgr>& sgr) const {
    using Along = MotionPlan::Along;
    plan.from = from;
    // CR, then forward: from anywhere.
    const std::size_t home = 1 + (to > 1 ? countedCost(to - 1) : 0);
    plan.along = Along::Return;
    plan.bytes = home;
    if (from == 0) return;
    if (to == from) {
        plan.along = Along::Stay;
        plan.bytes = 0;
        return;
    }
    Along way = Along::Forward;
    std::size_t bytes = 0;
    if (to < from) {
        const int steps = from - to;
        const bool backspaces = static_cast<std::size_t>(steps) <= countedCost(steps);
        way = backspaces ? Along::Backspaces : Along::Back;
        bytes = backspaces ? static_cast<std::size_t>(steps) : countedCost(steps);
    } else {
        bytes = countedCost(to - from);
        // Each cell written again takes a byte at least.
        if (sgr && static_cast<std::size_t>(to - from) <= bytes) {
            const auto rewrite = rewriteBytes(row, from, to, *sgr, bytes);
            if (rewrite && *rewrite <= bytes) {
                way = Along::Rewrite;
                bytes = *rewrite;
            }
        }
    }
    if (bytes < home) {
        plan.along = way;
        plan.bytes = bytes;
    }
}

MotionPlan Motions::plan(const Shown& shown, int row, int column,
                         const std::optional<Sgr>& sgr) const {
    using Vertical = MotionPlan::Vertical;
    MotionPlan best;
    if (shown.row == row && shown.column == column) return best;
    best.vertical = Vertical::Cup;
    best.bytes = cupCost(row, column);
    if (!shown.row) return best;
    // A vertical motion, then along the row from `from`.
    auto consider = [&](Vertical vertical, std::size_t bytes, int from) {
        if (bytes >= best.bytes) return;
        MotionPlan way;
        horizontal(way, row, from, column, sgr);
        if (bytes + way.bytes >= best.bytes) return;
        way.vertical = vertical;
        way.bytes += bytes;
        best = way;
    };
    const int from = shown.column.value_or(0);
    const int down = row - *shown.row;
    if (down > 0) {
        // Index, as reverse index below: one row down, never a scroll here.
        if (down == 1 && sequences_->utf8()) {
            consider(Vertical::Ind, ind().size(), from);
        } else {
            consider(Vertical::Cud, countedCost(down), from);
        }
        // CR LF, which such a host leaves as it is; LF never scrolls here,
        // the row it reaches is on the screen.
        consider(Vertical::LineFeeds, (from == 1 ? 0 : 1) + static_cast<std::size_t>(down), 1);
    } else if (down == -1 && sequences_->utf8()) {
        consider(Vertical::Ri, ri().size(), from);
    } else if (down < 0) {
        consider(Vertical::Cuu, countedCost(-down), from);
    } else {
        consider(Vertical::Stay, 0, from);
    }
    return best;
}

void Motions::spell(std::string& out, const MotionPlan& plan, const Shown& shown, int row,
                    int column, const std::optional<Sgr>& sgr) const {
    using Vertical = MotionPlan::Vertical;
    using Along = MotionPlan::Along;
    if (plan.bytes == 0) return;
    const int down = shown.row ? row - *shown.row : 0;
    switch (plan.vertical) {
        case Vertical::Stay:
            break;
        case Vertical::Cup:
            appendCup(out, row, column);
            return;
        case Vertical::Ind:
            out += ind();
            break;
        case Vertical::Cud:
            appendCud(out, down);
            break;
        case Vertical::LineFeeds:
            if (shown.column != 1) out += '\r';
            out.append(static_cast<std::size_t>(down), '\n');
            break;
        case Vertical::Ri:
            out += ri();
            break;
        case Vertical::Cuu:
            appendCuu(out, -down);
            break;
    }
    switch (plan.along) {
        case Along::Stay:
            break;
        case Along::Return:
            out += '\r';
            if (column > 1) appendCuf(out, column - 1);
            break;
        case Along::Back:
            appendCub(out, plan.from - column);
            break;
        case Along::Backspaces:
            out.append(static_cast<std::size_t>(plan.from - column), '\b');
            break;
        case Along::Forward:
            appendCuf(out, column - plan.from);
            break;
        case Along::Rewrite:
            for (int c = plan.from; c < column; ++c) {
                sequences_->appendGlyph(out, *rewriteGlyph(row, c, *sgr));
            }
            break;
    }
}

}  // namespace vx::ansi
