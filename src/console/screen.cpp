#include "console/screen.hpp"

#include <algorithm>
#include <string>

#include "console/failure.hpp"

namespace vx::console {

void Screen::clear() {
    cells_.fill(Cell{' ', fg_, bg_});
    row_ = 1;
    column_ = 1;
    atRowEnd_ = false;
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
    cells_[index(row_, column_)] = Cell{static_cast<std::uint8_t>(ch), fg_, bg_};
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
