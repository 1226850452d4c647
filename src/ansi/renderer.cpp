#include "ansi/renderer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/palette.hpp"

namespace vx::ansi {
namespace {

int index(TextColor c) {
    return static_cast<int>(c);
}

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

// Appends one SGR parameter, with the separator when others came before.
void appendParam(std::string& out, std::string_view param) {
    if (!out.empty()) out += ';';
    out += param;
}

void appendRgb(std::string& out, int selector, TextColor c) {
    const console::Rgb& rgb = console::vgaPalette[static_cast<std::size_t>(index(c))];
    std::string p = std::to_string(selector) + ";2;" + std::to_string(rgb.r) + ';' +
                    std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
    appendParam(out, p);
}

bool isBright(TextColor c) {
    return index(c) >= 8;
}

// The PC cell has scan lines 0-7. Thin bars low in the cell (the fields'
// 3-4, the PC's own 6-7) show as an underline; a range from the upper lines,
// one covering more than half the cell, or a split one shows as a block.
constexpr int steadyBlock = 2;
constexpr int steadyUnderline = 4;

int cursorStyle(const CursorShape& shape) {
    if (shape.startLine <= 2 || shape.startLine > shape.endLine) return steadyBlock;
    if (shape.endLine - shape.startLine >= 4) return steadyBlock;
    return steadyUnderline;
}

// Cells the terminal's state is not known for never look like anything.
constexpr auto unknownFg = static_cast<TextColor>(0xFE);
constexpr Cell unknownCell{0, unknownFg, TextColor::Black};

bool isBlank(const Cell& cell) {
    return console::showsNothing(cell);
}

std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>(row - 1) * Screen::Columns +
           static_cast<std::size_t>(column - 1);
}

int digits(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// A sequence with an optional count: the count 1 is left out.
std::size_t countedCost(int n) {
    return n == 1 ? 3 : 3 + static_cast<std::size_t>(digits(n));
}

void appendCounted(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) appendNumber(out, n);
    out += final;
}

std::string counted(int n, char final) {
    std::string out;
    appendCounted(out, n, final);
    return out;
}

}  // namespace

ColorMode chooseColorMode(Encoding encoding, const char* colorterm) {
    if (colorterm != nullptr &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return ColorMode::TrueColor;
    }
    return encoding == Encoding::Cp437 ? ColorMode::Bold : ColorMode::Bright;
}

CursorDialect chooseCursorDialect(const char* term) {
    const bool linux = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    return linux ? CursorDialect::LinuxConsole : CursorDialect::Decscusr;
}

Blanking chooseBlanking(const char* term) {
    // Each erases in both colours in force (terminfo's bce). GNU screen
    // erases in its own default colour, tmux in the default foreground (the
    // colour of a cursor standing there), so they and any terminal not named
    // here get spaces.
    constexpr std::array<std::string_view, 6> erasing = {
        "xterm", "linux", "rxvt", "st", "putty", "syncterm",
    };
    if (term == nullptr) return Blanking::Spaces;
    const std::string_view name = term;
    for (const std::string_view family : erasing) {
        if (name.substr(0, family.size()) != family) continue;
        const std::string_view rest = name.substr(family.size());
        if (rest.empty() || rest.front() == '-') return Blanking::Erase;
    }
    return Blanking::Spaces;
}

void Renderer::appendCursorStyle(std::string& out, int style) const {
    if (cursor_ == CursorDialect::LinuxConsole) {
        // The console's sizes: 2 an underline, 6 a full block, 0 its default.
        out += style == 0 ? "\x1b[?0c" : style == steadyBlock ? "\x1b[?6c" : "\x1b[?2c";
        return;
    }
    out += "\x1b[";
    appendNumber(out, style);
    out += " q";
}

void Renderer::setSize(int rows, int columns) {
    rows_ = std::clamp(rows, 1, Screen::Rows);
    columns_ = std::clamp(columns, 1, Screen::Columns);
    shown_.settled = false;
    textKnown_ = false;
}

void Renderer::forget() {
    known_ = false;
    shown_.sgr.reset();
    shown_.row.reset();
    shown_.column.reset();
    visible_.reset();
    style_.reset();
}

std::string_view Renderer::start() {
    return "\x1b[?7l";
}

// Paints one frame onto a copy of what the terminal shows. Several ways of
// painting the same frame are tried on copies and the shortest one is sent.
class FramePainter {
  public:
    // Paints onto `shown`, which must outlive the painter.
    FramePainter(const Renderer& renderer, const Screen& screen, Renderer::Shown& shown,
                 bool cursorVisible)
        : r_(&renderer), screen_(&screen), shown_(&shown), cursorVisible_(cursorVisible) {}

    // Every row that differs, each the shorter of with and without erases.
    void paintRows(bool erase) {
        enum Way { Spaces, Erases, ByColors };
        for (int row = 1; row <= r_->rows_; ++row) {
            if (!rowDiffers(row)) continue;
            // Erases need blanks to make, colour passes two colours at least;
            // a row with neither has one way only.
            const RowMix mix = mixOf(row);
            const bool tryErases = erase && mix.blanks;
            if (!tryErases && !mix.colors) {
                paintRow(row, false);
                continue;
            }
            // Each way tried from the same state; the shortest is kept.
            const std::size_t start = out_.size();
            const RowState before = save(row, start);
            std::optional<RowState> best;
            for (const Way way : {Spaces, Erases, ByColors}) {
                if ((way == Erases && !tryErases) || (way == ByColors && !mix.colors)) continue;
                restore(before, row, start);
                if (way == ByColors) {
                    paintRowByColors(row);
                } else {
                    paintRow(row, way == Erases);
                }
                if (!best || out_.size() - start < best->tail.size()) best = save(row, start);
            }
            restore(*best, row, start);
        }
    }

    // The whole screen blanked in one sequence, in the background most of
    // its blanks have; only what is not blank is painted after it.
    void eraseScreen(bool reset) {
        const Cell blank = commonBlank();
        // Its foreground too, so that a field's blank under the cursor
        // needs no sending later.
        setBlankColors(blank.bg, blank.fg, reset);
        out_ += "\x1b[2J";
        shown_->settled = false;
        markErased(1, 1, Screen::Rows * Screen::Columns);
    }

    // Whatever the terminal showed: cleared in its own colours, every cell
    // to be painted.
    void clearUnknown() {
        out_ += "\x1b[0m\x1b[2J";
        shown_->settled = false;
        shown_->sgr.reset();
        shown_->cells.fill(unknownCell);
    }

    void moveTo(int row, int column);
    // The whole screen one colour at a time, then the blanks left over.
    void paintFrameByColors(bool erase) {
        paintByColors(1, r_->rows_);
        paintRows(erase);
    }

    std::size_t dirtyCells() const {
        std::size_t count = 0;
        for (int row = 1; row <= r_->rows_; ++row) {
            if (!rowDiffers(row)) continue;
            for (int column = 1; column <= r_->columns_; ++column) {
                if (dirty(row, column)) ++count;
            }
        }
        return count;
    }

    bool blankAt(int row, int column) const { return blankGlyph(screen_->cell(row, column)); }
    std::string& out() { return out_; }
    Renderer::Shown& shown() { return *shown_; }

  private:
    bool exact(int row, int column) const {
        return cursorVisible_ && row == screen_->shownCursorRow() &&
               column == screen_->shownCursorColumn();
    }
    // The byte a cell's character goes out as.
    std::uint8_t glyph(std::uint8_t ch) const {
        if (ch == 0) return ' ';
        if (r_->encoding_ == Encoding::Cp437 && ch < 0x20) return ' ';
        return ch;
    }
    bool blankGlyph(const Cell& cell) const { return glyph(cell.ch) == ' '; }
    // What a terminal cell showing `have` looks like beside `want`: the
    // foreground of a blank does not show, except under a visible cursor.
    bool looksSame(const Cell& have, const Cell& want, bool exactCell) const {
        if (have.fg == unknownFg) return false;
        if (glyph(have.ch) != glyph(want.ch) || have.bg != want.bg) return false;
        if (exactCell) return have.fg == want.fg;
        return blankGlyph(want) || have.fg == want.fg;
    }
    bool dirty(int row, int column) const {
        return !looksSame(shown_->cells[cellIndex(row, column)], screen_->cell(row, column),
                          exact(row, column));
    }
    // Only a row's cells change while it is painted: what it takes to try
    // the ways of painting it one after the other.
    struct RowState {
        std::array<Cell, Screen::Columns> cells;
        std::optional<Renderer::Sgr> sgr;
        std::optional<int> row, column;
        std::string tail;  // what was sent since `start`
    };
    RowState save(int row, std::size_t start) const {
        RowState state{{}, shown_->sgr, shown_->row, shown_->column, out_.substr(start)};
        auto* const first = shown_->cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1));
        std::copy(first, first + Screen::Columns, state.cells.begin());
        return state;
    }
    void restore(const RowState& state, int row, std::size_t start) {
        std::copy(state.cells.begin(), state.cells.end(),
                  shown_->cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1)));
        shown_->sgr = state.sgr;
        shown_->row = state.row;
        shown_->column = state.column;
        out_.resize(start);
        out_ += state.tail;
    }

    struct RowMix {
        bool blanks = false;  // a run of blanks to paint that an erase might cover
        bool colors = false;  // text in more than one colour to paint
    };
    RowMix mixOf(int row) const {
        RowMix mix;
        std::optional<Cell> first;
        // No erase is shorter than spaces for fewer than four cells.
        constexpr int shortest = 4;
        int run = 0;  // blanks to paint since the last text to paint
        for (int column = 1; column <= r_->columns_; ++column) {
            if (!dirty(row, column)) continue;
            const Cell& cell = screen_->cell(row, column);
            if (blankGlyph(cell)) {
                mix.blanks = mix.blanks || ++run >= shortest;
                continue;
            }
            run = 0;
            if (!first) {
                first = cell;
            } else if (cell.fg != first->fg || cell.bg != first->bg) {
                mix.colors = true;
            }
        }
        return mix;
    }

    bool rowDiffers(int row) const {
        // Most rows are the same to the byte; only the others need looking at.
        static_assert(sizeof(Cell) == 3, "cells compare as bytes");
        const Cell* have = &shown_->cells[cellIndex(row, 1)];
        const Cell* want = &screen_->cell(row, 1);
        const std::size_t bytes = static_cast<std::size_t>(r_->columns_) * sizeof(Cell);
        if (std::memcmp(have, want, bytes) == 0) return false;
        // Blanks whose unseen colour differs keep the cells apart; the row
        // looked right when the screen last held it so, unless the cursor
        // now stands on it and shows a blank's colour.
        const bool cursorHere = cursorVisible_ && row == screen_->shownCursorRow();
        if (shown_->settled && !cursorHere &&
            std::memcmp(&r_->settled_[cellIndex(row, 1)], want, bytes) == 0) {
            return false;
        }
        for (int column = 1; column <= r_->columns_; ++column) {
            if (dirty(row, column)) return true;
        }
        return false;
    }

    // The colours most blanks of the screen have.
    Cell commonBlank() const {
        std::array<int, std::size_t{16} * 8> count{};
        for (int row = 1; row <= r_->rows_; ++row) {
            for (int column = 1; column <= r_->columns_; ++column) {
                const Cell& cell = screen_->cell(row, column);
                if (!blankGlyph(cell)) continue;
                ++count[(static_cast<std::size_t>(index(cell.fg)) & 15) * 8 +
                        (static_cast<std::size_t>(index(cell.bg)) & 7)];
            }
        }
        const auto most = std::max_element(count.begin(), count.end()) - count.begin();
        return Cell{' ', static_cast<TextColor>(most / 8), static_cast<TextColor>(most % 8)};
    }

    // Erased cells take both colours in force, as xterm and its kin do; the
    // foreground shows only under a visible cursor.
    void markErased(int row, int column, int count) {
        const Cell blank{' ', shown_->sgr->fg, shown_->sgr->bg};
        const std::size_t first = cellIndex(row, column);
        const std::size_t last =
            std::min(first + static_cast<std::size_t>(count), shown_->cells.size());
        std::fill(shown_->cells.begin() + static_cast<std::ptrdiff_t>(first),
                  shown_->cells.begin() + static_cast<std::ptrdiff_t>(last), blank);
    }

    void paintRow(int row, bool erase);
    bool tryErase(int row, int column, int& next);
    void setBackground(TextColor bg) { setBlankColors(bg, std::nullopt, false); }
    void setBlankColors(TextColor bg, std::optional<TextColor> fg, bool reset);
    void setColors(const Cell& want, bool blankOnly, bool reset = false);
    void put(int row, int column);
    void repeatAfter(int row, int column, std::uint8_t ch);
    struct Way {
        std::string bytes;
        int rewritesFrom = 0;  // the first cell it writes again; 0: none
    };
    using Sgr = std::optional<Renderer::Sgr>;
    std::optional<std::uint8_t> rewriteGlyph(int row, int column, const Renderer::Sgr& sgr) const;
    bool rewriteFits(int row, int from, int to, const Sgr& sgr) const;
    Way horizontal(int row, int from, int to, const Sgr& sgr) const;
    Way wayTo(int row, int column, const Sgr& sgr) const;
    void follow(const Way& way, int row, int column);
    // The SGR that turns the colours in force into `want`'s, and what is in
    // force after it.
    std::pair<std::string, Renderer::Sgr> colorChange(const Cell& want, bool blankOnly,
                                                      bool reset) const;
    void goAndPaint(int row, int column);
    void paintRowByColors(int row) {
        paintByColors(row, row);
        paintRow(row, false);  // the blanks left over
    }
    void paintByColors(int firstRow, int lastRow);
    void appendGlyph(std::string& out, std::uint8_t ch) const {
        if (r_->encoding_ == Encoding::Utf8) {
            cp437::appendUtf8(out, glyph(ch));
        } else {
            // Raw control bytes would drive the terminal instead of showing.
            out += static_cast<char>(glyph(ch));
        }
    }

    const Renderer* r_;
    const Screen* screen_;
    Renderer::Shown* shown_;
    bool cursorVisible_;
    std::string out_;
};

void FramePainter::paintRow(int row, bool erase) {
    for (int column = 1; column <= r_->columns_; ++column) {
        if (!dirty(row, column)) continue;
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

// Goes to a cell and paints it, setting its colours before the motion when
// that lets the motion write the cells on the way again (spaces in the new
// background) instead of jumping over them.
void FramePainter::goAndPaint(int row, int column) {
    const Cell& want = screen_->cell(row, column);
    const bool blankOnly = blankGlyph(want) && !exact(row, column);
    auto [params, after] = colorChange(want, blankOnly, false);
    const Way plain = wayTo(row, column, shown_->sgr);
    if (!params.empty()) {
        const Way recoloured = wayTo(row, column, after);
        if (recoloured.bytes.size() < plain.bytes.size()) {
            out_ += params;
            shown_->sgr = after;
            follow(recoloured, row, column);
            put(row, column);
            return;
        }
    }
    follow(plain, row, column);
    out_ += params;
    shown_->sgr = after;
    put(row, column);
}

// The row painted one colour at a time: first what the colours in force
// can paint, then each other colour from left to right, so that cells of
// two colours side by side do not switch back and forth.
void FramePainter::paintByColors(int firstRow, int lastRow) {
    std::array<Renderer::Sgr, 16 * 8 + 1> order{};
    std::size_t count = 0;
    auto sgrOf = [&](const Cell& cell) {
        return Renderer::Sgr{cell.fg, cell.bg, r_->colors_ == ColorMode::Bold && isBright(cell.fg)};
    };
    auto same = [](const Renderer::Sgr& a, const Renderer::Sgr& b) {
        return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold;
    };
    if (shown_->sgr) order[count++] = *shown_->sgr;
    // The cells to paint with their colour's place in the order, top left
    // first; sorted by colour, each colour keeps that order.
    struct Pending {
        std::size_t color;
        int row, column;
    };
    std::vector<Pending> cells;
    for (int row = firstRow; row <= lastRow; ++row) {
        if (!rowDiffers(row)) continue;
        for (int column = 1; column <= r_->columns_; ++column) {
            const Cell& cell = screen_->cell(row, column);
            if (!dirty(row, column) || blankGlyph(cell)) continue;
            const Renderer::Sgr sgr = sgrOf(cell);
            auto* const end = order.begin() + static_cast<std::ptrdiff_t>(count);
            auto* const found = std::find_if(order.begin(), end,
                                             [&](const Renderer::Sgr& o) { return same(o, sgr); });
            if (found == end) order[count++] = sgr;
            cells.push_back({static_cast<std::size_t>(found - order.begin()), row, column});
        }
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Pending& a, const Pending& b) { return a.color < b.color; });
    for (const Pending& cell : cells) {
        // A cell may have come out right on the way to another.
        if (dirty(cell.row, cell.column)) goAndPaint(cell.row, cell.column);
    }
}

// An erase for the run of blanks from `column` where it is shorter than
// spaces; `next` is the first column after what it covered.
bool FramePainter::tryErase(int row, int column, int& next) {
    const Cell& want = screen_->cell(row, column);
    if (!blankGlyph(want) || exact(row, column)) return false;
    int end = column;  // the run's last column
    int lastDirty = column;
    while (end < r_->columns_) {
        const Cell& cell = screen_->cell(row, end + 1);
        if (!blankGlyph(cell) || cell.bg != want.bg || exact(row, end + 1)) break;
        ++end;
        if (dirty(row, end)) lastDirty = end;
    }
    const int count = lastDirty - column + 1;
    // Spaces cost a byte a cell and leave the cursor behind the run; an
    // erase leaves it at the start, and all but one to the end of the row
    // also need a motion over the run.
    const bool toRowEnd = end == r_->columns_;
    const std::size_t cost = toRowEnd ? 3 : countedCost(count) + countedCost(count);
    if (cost >= static_cast<std::size_t>(count)) return false;
    moveTo(row, column);
    setBackground(want.bg);
    if (toRowEnd) {
        out_ += "\x1b[K";
        markErased(row, column, r_->columns_ - column + 1);
    } else {
        appendCounted(out_, count, 'X');
        markErased(row, column, count);
    }
    next = lastDirty + 1;
    return true;
}

// The colours a blank or an erase needs: the background, and the foreground
// only when asked for.
void FramePainter::setBlankColors(TextColor bg, std::optional<TextColor> fg, bool reset) {
    if (!reset && shown_->sgr && shown_->sgr->bg == bg && (!fg || shown_->sgr->fg == *fg)) return;
    if (reset || !shown_->sgr || (fg && shown_->sgr->bold && !isBright(*fg))) {
        setColors(Cell{' ', fg.value_or(TextColor::LightGrey), bg}, false, true);
        return;
    }
    if (fg) {
        setColors(Cell{' ', *fg, bg}, false);
        return;
    }
    std::string params;
    r_->appendBg(params, bg);
    shown_->sgr->bg = bg;
    out_ += "\x1b[";
    out_ += params;
    out_ += 'm';
}

std::pair<std::string, Renderer::Sgr> FramePainter::colorChange(const Cell& want, bool blankOnly,
                                                                bool reset) const {
    const auto& sgr = shown_->sgr;
    std::string params;
    if (blankOnly && sgr && !reset) {
        if (sgr->bg == want.bg) return {params, *sgr};
        r_->appendBg(params, want.bg);
        return {"\x1b[" + params + 'm', Renderer::Sgr{sgr->fg, want.bg, sgr->bold}};
    }
    const bool bold = r_->colors_ == ColorMode::Bold && isBright(want.fg);
    if (reset || !sgr || (sgr->bold && !bold)) {
        // ANSI-BBS terminals know no "bold off" but the full reset.
        params.push_back('0');
        if (bold) appendParam(params, "1");
        r_->appendFg(params, want.fg);
        r_->appendBg(params, want.bg);
    } else {
        if (bold && !sgr->bold) appendParam(params, "1");
        if (want.fg != sgr->fg) r_->appendFg(params, want.fg);
        if (want.bg != sgr->bg) r_->appendBg(params, want.bg);
    }
    if (!params.empty()) params = "\x1b[" + params + 'm';
    return {params, Renderer::Sgr{want.fg, want.bg, bold}};
}

void FramePainter::setColors(const Cell& want, bool blankOnly, bool reset) {
    auto [params, after] = colorChange(want, blankOnly, reset);
    out_ += params;
    shown_->sgr = after;
}

void FramePainter::put(int row, int column) {
    const Cell& want = screen_->cell(row, column);
    const std::uint8_t ch = glyph(want.ch);
    appendGlyph(out_, ch);
    shown_->cells[cellIndex(row, column)] = Cell{ch, shown_->sgr->fg, shown_->sgr->bg};
    // Past the last column terminals disagree where the cursor is.
    if (column == r_->columns_) {
        shown_->column.reset();
    } else {
        shown_->column = column + 1;
    }
    shown_->row = row;
    if (r_->repeat_ == Repeat::Rep) repeatAfter(row, column, ch);
}

// The character just written again, by REP, over the cells after it that
// show it in the colours in force, up to the last of them to paint, where
// that is shorter than writing them. Never into the last column, past which
// terminals disagree where the cursor is.
void FramePainter::repeatAfter(int row, int column, std::uint8_t ch) {
    const Cell written{ch, shown_->sgr->fg, shown_->sgr->bg};
    int lastDirty = column;
    for (int c = column + 1; c < r_->columns_; ++c) {
        const Cell& want = screen_->cell(row, c);
        if (glyph(want.ch) != ch || !looksSame(written, want, exact(row, c))) break;
        if (dirty(row, c)) lastDirty = c;
    }
    const int count = lastDirty - column;
    if (count == 0) return;
    std::string one;
    appendGlyph(one, ch);
    if (countedCost(count) >= one.size() * static_cast<std::size_t>(count)) return;
    appendCounted(out_, count, 'b');
    for (int c = column + 1; c <= lastDirty; ++c) shown_->cells[cellIndex(row, c)] = written;
    shown_->column = lastDirty + 1;
}

// Whether the cells from `from` up to `to` (not included) come out right
// when written again in the colours in force: a cheap way forward.
// What writing a cell on the way again in `sgr` sends: its own glyph where
// that comes out right; a space over a cell still to be painted, since every
// such cell is painted before the frame ends; nothing else.
std::optional<std::uint8_t> FramePainter::rewriteGlyph(int row, int column,
                                                       const Renderer::Sgr& sgr) const {
    const Cell& want = screen_->cell(row, column);
    const Cell written{glyph(want.ch), sgr.fg, sgr.bg};
    if (looksSame(written, want, exact(row, column))) return written.ch;
    if (dirty(row, column)) return static_cast<std::uint8_t>(' ');
    return std::nullopt;
}

bool FramePainter::rewriteFits(int row, int from, int to, const Sgr& sgr) const {
    if (!sgr) return false;
    for (int column = from; column < to; ++column) {
        if (!rewriteGlyph(row, column, *sgr)) return false;
    }
    return true;
}

// The cheapest way along `row` from column `from` (0: unknown) to `to`;
// `rewritesFrom` is where it starts writing the cells in between again.
FramePainter::Way FramePainter::horizontal(int row, int from, int to, const Sgr& sgr) const {
    Way best{"\r", 0};
    if (to > 1) appendCounted(best.bytes, to - 1, 'C');
    if (from == 0) return best;
    Way way;
    if (to == from) return way;
    if (to < from) {
        const int steps = from - to;
        if (static_cast<std::size_t>(steps) <= countedCost(steps)) {
            way.bytes.assign(static_cast<std::size_t>(steps), '\b');
        } else {
            appendCounted(way.bytes, steps, 'D');
        }
    } else {
        appendCounted(way.bytes, to - from, 'C');
        if (rewriteFits(row, from, to, sgr)) {
            std::string cells;
            for (int column = from; column < to && cells.size() <= way.bytes.size(); ++column) {
                appendGlyph(cells, *rewriteGlyph(row, column, *sgr));
            }
            if (cells.size() <= way.bytes.size()) way = Way{cells, from};
        }
    }
    return way.bytes.size() < best.bytes.size() ? way : best;
}

// The cheapest way to a cell with the colours `sgr` in force. Never a bare
// LF that is meant to keep the column: door hosts turn every LF into CR LF.
FramePainter::Way FramePainter::wayTo(int row, int column, const Sgr& sgr) const {
    const auto& shown = *shown_;
    Way best;
    if (shown.row == row && shown.column == column) return best;
    if (row == 1 && column == 1) {
        best.bytes = "\x1b[H";
    } else {
        best.bytes = "\x1b[";
        appendNumber(best.bytes, row);
        if (column > 1) {
            best.bytes += ';';
            appendNumber(best.bytes, column);
        }
        best.bytes += 'H';
    }
    if (!shown.row) return best;
    // A vertical motion, then along the row from `from`.
    auto consider = [&](std::string vertical, int from) {
        if (vertical.size() >= best.bytes.size()) return;
        Way way = horizontal(row, from, column, sgr);
        way.bytes.insert(0, vertical);
        if (way.bytes.size() < best.bytes.size()) best = std::move(way);
    };
    const int from = shown.column.value_or(0);
    const int down = row - *shown.row;
    if (down > 0) {
        // Index, as reverse index below: one row down, never a scroll here.
        consider(down == 1 && r_->encoding_ == Encoding::Utf8 ? "\x1b"
                                                                "D"
                                                              : counted(down, 'B'),
                 from);
        // CR LF, which such a host leaves as it is; LF never scrolls here,
        // the row it reaches is on the screen.
        std::string lines = from == 1 ? "" : "\r";
        lines.append(static_cast<std::size_t>(down), '\n');
        consider(std::move(lines), 1);
    } else if (down == -1 && r_->encoding_ == Encoding::Utf8) {
        consider("\x1bM", from);  // reverse index: never scrolls below the top row
    } else if (down < 0) {
        consider(counted(-down, 'A'), from);
    } else {
        consider({}, from);
    }
    return best;
}

void FramePainter::follow(const Way& way, int row, int column) {
    auto& shown = *shown_;
    if (way.rewritesFrom > 0) {
        // The cells written again take the colours in force.
        for (int c = way.rewritesFrom; c < column; ++c) {
            const std::uint8_t written = *rewriteGlyph(row, c, *shown.sgr);
            shown.cells[cellIndex(row, c)] = Cell{written, shown.sgr->fg, shown.sgr->bg};
        }
    }
    out_ += way.bytes;
    shown.row = row;
    shown.column = column;
}

void FramePainter::moveTo(int row, int column) {
    follow(wayTo(row, column, shown_->sgr), row, column);
}

std::string Renderer::render(const Screen& screen) {
    const CursorShape& shape = screen.cursorShape();
    const bool cursorOnScreen =
        screen.shownCursorRow() <= rows_ && screen.shownCursorColumn() <= columns_;
    const bool visible = shape.visible && cursorOnScreen;

    FramePainter frame(*this, screen, shown_, visible);
    const bool erase = blanking_ == Blanking::Erase;
    if (!known_) {
        // Whatever was there (a shell, a resized window) goes.
        if (erase) {
            frame.eraseScreen(true);
        } else {
            frame.clearUnknown();
        }
    }
    // Hide before painting so the cursor does not run along the cells.
    if (!visible && visible_ != false) {
        frame.out() += "\x1b[?25l";
        visible_ = false;
    }
    if (!known_) {
        // Row by row, or the whole screen one colour at a time.
        Shown byColorsShown = shown_;
        FramePainter byColors(*this, screen, byColorsShown, visible);
        byColors.out() = frame.out();
        byColors.paintFrameByColors(erase);
        frame.paintRows(erase);
        if (byColors.out().size() < frame.out().size()) {
            shown_ = byColorsShown;
            frame.out() = std::move(byColors.out());
        }
    } else if (const std::size_t dirty = frame.dirtyCells(); dirty > 0) {
        // Each row is already the shortest of its ways; a frame that
        // changes much is also tried whole with spaces, and from a blanked
        // screen, so that it never costs more than either.
        const bool large = dirty >= static_cast<std::size_t>(columns_);
        if (erase && large) {
            Shown plainShown = shown_;
            FramePainter plain(*this, screen, plainShown, visible);
            plain.out() = frame.out();
            plain.paintRows(false);
            Shown blankedShown = shown_;
            FramePainter blanked(*this, screen, blankedShown, visible);
            blanked.out() = frame.out();
            blanked.eraseScreen(false);
            Shown byColorsShown = blankedShown;
            FramePainter byColors(*this, screen, byColorsShown, visible);
            byColors.out() = blanked.out();
            byColors.paintFrameByColors(true);
            blanked.paintRows(true);
            frame.paintRows(true);
            if (plain.out().size() < frame.out().size()) {
                shown_ = plainShown;
                frame.out() = std::move(plain.out());
            }
            if (blanked.out().size() < frame.out().size()) {
                shown_ = blankedShown;
                frame.out() = std::move(blanked.out());
            }
            if (byColors.out().size() < frame.out().size()) {
                shown_ = byColorsShown;
                frame.out() = std::move(byColors.out());
            }
        } else {
            frame.paintRows(erase);
        }
    }
    known_ = true;
    // A hidden cursor left on text marks it, the menu's selection, for
    // screen readers; elsewhere it stays behind the last cell painted.
    const int row = screen.shownCursorRow();
    const int column = screen.shownCursorColumn();
    if (visible || (cursorOnScreen && !frame.blankAt(row, column))) frame.moveTo(row, column);
    std::string out = std::move(frame.out());
    settle(screen);
    if (visible) {
        const int style = cursorStyle(shape);
        if (style_ != style) {
            appendCursorStyle(out, style);
            style_ = style;
        }
        if (visible_ != true) {
            out += "\x1b[?25h";
            visible_ = true;
        }
    }
    return out;
}

void Renderer::appendFg(std::string& out, TextColor fg) const {
    const int ansi = console::ansiColor(fg);
    switch (colors_) {
        case ColorMode::TrueColor:
            appendRgb(out, 38, fg);
            break;
        case ColorMode::Bright:
            appendParam(out, std::to_string((isBright(fg) ? 90 : 30) + ansi));
            break;
        case ColorMode::Bold:
            appendParam(out, std::to_string(30 + ansi));
            break;
    }
}

void Renderer::appendBg(std::string& out, TextColor bg) const {
    // The background is always explicit, never the terminal's default, so a
    // light-themed terminal still shows black.
    if (colors_ == ColorMode::TrueColor) {
        appendRgb(out, 48, bg);
    } else {
        appendParam(out, std::to_string(40 + console::ansiColor(bg)));
    }
}

std::string Renderer::restore() const {
    std::string out = "\x1b[0m";
    if (known_) moveBelowLastRow(out);
    out += "\x1b[?7h";
    appendCursorStyle(out, 0);
    out += "\x1b[?25h";
    return out;
}

// Every cell now looks as the screen holds it: what the next frame needs
// not look at again, and which rows have text, kept up for the rows that
// changed only.
void Renderer::settle(const Screen& screen) {
    const std::size_t bytes = static_cast<std::size_t>(columns_) * sizeof(Cell);
    for (int r = 1; r <= rows_; ++r) {
        Cell* kept = &settled_[cellIndex(r, 1)];
        const Cell* now = &screen.cell(r, 1);
        if (textKnown_ && std::memcmp(kept, now, bytes) == 0) continue;
        std::memcpy(kept, now, bytes);
        const auto* const first =
            shown_.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(r, 1));
        text_[static_cast<std::size_t>(r - 1)] =
            !std::all_of(first, first + columns_, [](const Cell& c) { return isBlank(c); });
    }
    textKnown_ = true;
    shown_.settled = true;
}

void Renderer::moveBelowLastRow(std::string& out) const {
    int lastRow = 0;
    for (int r = rows_; r >= 1 && lastRow == 0; --r) {
        if (text_[static_cast<std::size_t>(r - 1)]) lastRow = r;
    }
    if (lastRow == 0) {
        out += "\x1b[H";
    } else {
        // CR LF from the last non-blank row: on the bottom row it scrolls,
        // in the terminal's own colours, so the prompt gets a fresh row.
        out += "\x1b[";
        appendNumber(out, lastRow);
        out += "H\r\n";
    }
}

}  // namespace vx::ansi
