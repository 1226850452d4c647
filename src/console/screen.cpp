#include "console/screen.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <string>

#include "console/failure.hpp"

namespace vx::console {
namespace {

std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serials{0};
    return ++serials;
}

// A row's hash is the sum of its cells' values, each times its column's
// power of an odd number (modulo 2^64): a written cell changes it by one
// product, a few instructions.
constexpr std::uint64_t cellValue(const Cell& cell) {
    return std::uint64_t{cell.ch} | (std::uint64_t{static_cast<std::uint8_t>(cell.fg)} << 8) |
           (std::uint64_t{static_cast<std::uint8_t>(cell.bg)} << 16);
}

constexpr std::array<std::uint64_t, Screen::Columns> columnWeights = [] {
    std::array<std::uint64_t, Screen::Columns> weights{};
    std::uint64_t w = 1;
    for (std::uint64_t& weight : weights) {
        weight = w;
        w *= 0x9e3779b97f4a7c15U;
    }
    return weights;
}();

std::uint64_t hashOfRow(const Cell* cells) {
    std::uint64_t h = 0;
    for (std::size_t column = 0; column < Screen::Columns; ++column) {
        h += cellValue(cells[column]) * columnWeights[column];
    }
    return h;
}

}  // namespace

Screen::Screen() : serial_(nextSerial()) {
    for (std::uint8_t r = 0; r < Rows; ++r) {
        older_[r] = static_cast<std::uint8_t>(r + 1);
        newer_[r] = r == 0 ? NoRow : static_cast<std::uint8_t>(r - 1);
    }
    clear();
}

Screen::Screen(const Screen& other) : serial_(nextSerial()) {
    copyAll(other);
}

Screen& Screen::operator=(const Screen& other) {
    if (this == &other) return *this;
    const bool follows =
        origin_ == other.serial_ && writes_ == originWrites_ && other.writes_ >= originWrites_;
    if (!follows) {
        // Stamps of another screen's history mean nothing against this one's.
        serial_ = nextSerial();
        copyAll(other);
        return *this;
    }
    for (std::uint32_t rows = other.rowsWrittenSince(originWrites_); rows != 0; rows &= rows - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(rows));
        const auto first = static_cast<std::ptrdiff_t>(r * Columns);
        std::copy(other.cells_.begin() + first, other.cells_.begin() + first + Columns,
                  cells_.begin() + first);
        rowStamp_[r] = other.rowStamp_[r];
        rowHash_[r] = other.rowHash_[r];
    }
    // Every row's stamp is now the other's, and so is their order.
    older_ = other.older_;
    newer_ = other.newer_;
    newest_ = other.newest_;
    copyState(other);
    return *this;
}

void Screen::copyAll(const Screen& other) {
    cells_ = other.cells_;
    rowStamp_ = other.rowStamp_;
    rowHash_ = other.rowHash_;
    older_ = other.older_;
    newer_ = other.newer_;
    newest_ = other.newest_;
    origin_ = other.serial_;
    copyState(other);
}

// What a copy takes besides the cells: the cursor, the colours in force and
// the count of writes it now stands at.
void Screen::copyState(const Screen& other) {
    row_ = other.row_;
    column_ = other.column_;
    atRowEnd_ = other.atRowEnd_;
    shape_ = other.shape_;
    fg_ = other.fg_;
    bg_ = other.bg_;
    writes_ = other.writes_;
    originWrites_ = other.writes_;
}

void Screen::clear() {
    cells_.fill(Cell{' ', fg_, bg_});
    rowHash_.fill(hashOfRow(cells_.data()));
    stampAll();
    row_ = 1;
    column_ = 1;
    atRowEnd_ = false;
}

// Every row alike: their order stays as it is, with equal stamps.
void Screen::stampAll() {
    rowStamp_.fill(++writes_);
}

// The row (from 0) changed: it goes first in the order of stamps.
void Screen::stamp(std::size_t r) {
    const auto row = static_cast<std::uint8_t>(r);
    if (newest_ != row) {
        const std::uint8_t newer = newer_[r];
        const std::uint8_t older = older_[r];
        older_[newer] = older;
        if (older != NoRow) newer_[older] = newer;
        older_[r] = newest_;
        newer_[newest_] = row;
        newer_[r] = NoRow;
        newest_ = row;
    }
    rowStamp_[r] = ++writes_;
}

void Screen::setColor(TextColor fg) {
    fg_ = fg;
}

void Screen::setColor(TextColor fg, TextColor bg) {
    fg_ = fg;
    // The text screen has eight backgrounds; the bright half would blink.
    bg_ = static_cast<TextColor>(static_cast<std::uint8_t>(bg) & 7u);
}

void Screen::placeCursor(int row, int column) {
    if (row < 1 || row > Rows || column < 1 || column > Columns) {
        throw RuntimeFailure("cursor placed outside the screen: row " + std::to_string(row) +
                             ", column " + std::to_string(column));
    }
    row_ = row;
    column_ = column;
    atRowEnd_ = false;
}

void Screen::showCursor(int startLine, int endLine) {
    shape_ = {true, startLine, endLine};
}

void Screen::hideCursor() {
    shape_.visible = false;
}

void Screen::writeText(std::string_view cp437Text) {
    if (cp437Text.empty()) return;
    // A text that does not fit in the rest of the row starts on the next one.
    const auto columnsLeft = static_cast<std::size_t>(Columns + 1 - column_);
    if (!atRowEnd_ && column_ != 1 && cp437Text.size() > columnsLeft) rowEnd();
    while (!cp437Text.empty()) {
        if (atRowEnd_) rowEnd();
        const std::size_t fits =
            std::min(cp437Text.size(), static_cast<std::size_t>(Columns + 1 - column_));
        writeRun(cp437Text.substr(0, fits));
        cp437Text.remove_prefix(fits);
    }
}

// Characters from the cursor on, all within its row: a frame's text costs a
// compare a cell, and a row changed one stamp. After column 80 the cursor
// waits at the row's end.
void Screen::writeRun(std::string_view cp437Run) {
    const auto r = static_cast<std::size_t>(row_ - 1);
    const auto first = static_cast<std::size_t>(column_ - 1);
    // Held apart from the members: a cell written may alias any of them.
    const TextColor fg = fg_;
    const TextColor bg = bg_;
    const std::uint64_t colors = cellValue(Cell{0, fg, bg});
    const std::size_t length = cp437Run.size();
    const char* const text = cp437Run.data();
    Cell* const at = &cells_[index(row_, column_)];
    std::uint64_t hashChange = 0;
    bool changed = false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto ch = static_cast<std::uint8_t>(text[i]);
        Cell& cell = at[i];
        if (cell.ch == ch && cell.fg == fg && cell.bg == bg) continue;
        hashChange += ((colors | ch) - cellValue(cell)) * columnWeights[first + i];
        cell = Cell{ch, fg, bg};
        changed = true;
    }
    if (changed) {
        rowHash_[r] += hashChange;
        stamp(r);
    }
    column_ += static_cast<int>(length);
    if (column_ > Columns) {
        column_ = Columns;
        atRowEnd_ = true;
    }
}

void Screen::writeLine(std::string_view cp437Text) {
    writeText(cp437Text);
    rowEnd();
}

int Screen::cursorRow() const {
    return atRowEnd_ ? std::min(row_ + 1, Rows) : row_;
}

int Screen::cursorColumn() const {
    return atRowEnd_ ? 1 : column_;
}

// After a character in column 80 the cursor already waits for the next row,
// so this row end moves down one row, not two.
void Screen::rowEnd() {
    atRowEnd_ = false;
    column_ = 1;
    if (row_ == Rows) {
        scroll();
    } else {
        ++row_;
    }
}

void Screen::scroll() {
    std::copy(cells_.begin() + Columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - Columns, cells_.end(), Cell{' ', fg_, bg_});
    std::copy(rowHash_.begin() + 1, rowHash_.end(), rowHash_.begin());
    rowHash_.back() = hashOfRow(&cells_[index(Rows, 1)]);
    stampAll();
}

int lastUsedRow(const Screen& screen) {
    for (int row = Screen::Rows; row >= 1; --row) {
        for (int column = 1; column <= Screen::Columns; ++column) {
            if (!showsNothing(screen.cell(row, column))) return row;
        }
    }
    return 0;
}

}  // namespace vx::console
