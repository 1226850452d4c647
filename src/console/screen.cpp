#include "console/screen.hpp"

#include <algorithm>
#include <atomic>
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
    for (std::size_t r = 0; r < Rows; ++r) {
        if (other.rowStamp_[r] <= originWrites_) continue;
        const auto first = static_cast<std::ptrdiff_t>(r * Columns);
        std::copy(other.cells_.begin() + first, other.cells_.begin() + first + Columns,
                  cells_.begin() + first);
        rowStamp_[r] = other.rowStamp_[r];
        rowHash_[r] = other.rowHash_[r];
    }
    copyState(other);
    return *this;
}

void Screen::copyAll(const Screen& other) {
    cells_ = other.cells_;
    rowStamp_ = other.rowStamp_;
    rowHash_ = other.rowHash_;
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

void Screen::stampAll() {
    rowStamp_.fill(++writes_);
}

void Screen::set(int row, int column, const Cell& cell) {
    Cell& at = cells_[index(row, column)];
    if (at == cell) return;
    const auto r = static_cast<std::size_t>(row - 1);
    const auto c = static_cast<std::size_t>(column - 1);
    rowHash_[r] += (cellValue(cell) - cellValue(at)) * columnWeights[c];
    at = cell;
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
    for (const char ch : cp437Text) put(ch);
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

void Screen::put(char ch) {
    if (atRowEnd_) rowEnd();
    set(row_, column_, Cell{static_cast<std::uint8_t>(ch), fg_, bg_});
    if (column_ == Columns) {
        atRowEnd_ = true;
    } else {
        ++column_;
    }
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
