// The 80x25 text screen as a model: cells, cursor, colours in force, and the
// writing rules. No I/O happens here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::console {

// The PC's colour order (1 blue, 4 red, 6 brown), which is not ANSI's.
// clang-format off
enum class TextColor : std::uint8_t {
    Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
    DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};
// clang-format on

struct Cell {
    std::uint8_t ch = ' ';  // a CP437 byte
    TextColor fg = TextColor::LightGrey;
    TextColor bg = TextColor::Black;  // 0-7 only
    friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell that shows nothing: a blank glyph (space, and NUL and 255, which
// code page 437 draws blank too) on black.
constexpr bool showsNothing(const Cell& cell) {
    return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && cell.bg == TextColor::Black;
}

struct CursorShape {
    bool visible = true;
    int startLine = 6;  // scan lines of the cell the cursor covers; 6-7 is the PC's default
    int endLine = 7;
    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

class Screen {
  public:
    static constexpr int Rows = 25;
    static constexpr int Columns = 80;
    static constexpr std::size_t Cells = std::size_t{Rows} * Columns;

    Screen();
    // A copy is a screen of its own. Assigned again from the same screen, and
    // not written in between, it copies only the rows written since.
    Screen(const Screen& other);
    Screen& operator=(const Screen& other);
    ~Screen() = default;

    void clear();
    void setColor(TextColor fg);
    void setColor(TextColor fg, TextColor bg);
    void placeCursor(int row, int column);  // throws RuntimeFailure outside 1-25, 1-80
    void showCursor(int startLine, int endLine);
    void hideCursor();
    void writeText(std::string_view cp437Text);
    void writeLine(std::string_view cp437Text);

    // The position the next character goes to (column 1 of the next row while
    // the cursor waits behind column 80).
    int cursorRow() const;
    int cursorColumn() const;

    // Where the cursor shows: column 80 while it waits at the end of a row.
    int shownCursorRow() const { return row_; }
    int shownCursorColumn() const { return column_; }
    const CursorShape& cursorShape() const { return shape_; }

    TextColor foreground() const { return fg_; }
    TextColor background() const { return bg_; }

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }

    // What a renderer needs to look only at what changed. Every change to a
    // row's cells (a text's run in it, a clear, a scroll) counts one write;
    // a row's stamp is the count at its last change,
    // so the rows changed since a count are those stamped after it. The
    // serial tells screens apart: counts compare only within one serial.
    std::uint64_t serial() const { return serial_; }
    std::uint64_t writes() const { return writes_; }
    std::uint64_t rowStamp(int row) const { return rowStamp_[static_cast<std::size_t>(row - 1)]; }
    // The rows stamped after `count`, row 1 as bit 0: found from the row
    // written last back, so a frame that wrote one row looks at one.
    std::uint32_t rowsWrittenSince(std::uint64_t count) const {
        std::uint32_t rows = 0;
        for (std::uint8_t r = newest_; r != NoRow && rowStamp_[r] > count; r = older_[r]) {
            rows |= 1U << r;
        }
        return rows;
    }
    // A hash of the row's cells, kept as they are written: rows with other
    // cells almost always hash apart.
    std::uint64_t rowHash(int row) const { return rowHash_[static_cast<std::size_t>(row - 1)]; }

  private:
    static constexpr std::size_t index(int row, int column) {
        return static_cast<std::size_t>(row - 1) * Columns + static_cast<std::size_t>(column - 1);
    }
    void writeRun(std::string_view cp437Run);
    void stamp(std::size_t r);
    void stampAll();
    void rowEnd();
    void scroll();
    void copyAll(const Screen& other);
    void copyState(const Screen& other);

    std::array<Cell, Cells> cells_{};
    std::array<std::uint64_t, Rows> rowStamp_{};
    std::array<std::uint64_t, Rows> rowHash_{};
    // The rows from the one stamped last to the one stamped first (indexes
    // from 0), linked both ways: their stamps never rise along it.
    static constexpr std::uint8_t NoRow = Rows;
    std::array<std::uint8_t, Rows> older_{};
    std::array<std::uint8_t, Rows> newer_{};
    std::uint8_t newest_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t serial_;
    // The screen this one was last assigned from, and its count then.
    std::uint64_t origin_ = 0;
    std::uint64_t originWrites_ = 0;
    int row_ = 1;
    int column_ = 1;
    bool atRowEnd_ = false;  // a character landed in column 80; the cursor waits there
    CursorShape shape_{};
    TextColor fg_ = TextColor::LightGrey;
    TextColor bg_ = TextColor::Black;
};

// The last row (1-25) that shows anything, 0 when none: the shell's prompt
// may take the rows below it when the program hands the screen back.
int lastUsedRow(const Screen& screen);

}  // namespace vx::console
