// Phase one of a frame, what changed: which cells of the terminal do not
// yet look as the screen holds them. A blank's foreground does not show,
// except under a visible cursor, so such cells are not counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ansi/sequences.hpp"
#include "ansi/terminal_state.hpp"

namespace vx::ansi {

// A set of rows, by number from 1.
struct Rows {
    std::uint32_t has = 0;  // row n as bit n - 1, so a frame walks only its rows
    bool holds(int row) const { return (has >> (row - 1) & 1U) != 0; }
    bool differ = false;  // every row in it is known to differ
    // The cells that differ, counted exactly once they fill a row's width;
    // below that, a bound (each row's span from its first cell that differs
    // to its last that may), and 0 only when none differs.
    std::size_t dirtyCells = 0;
    // Rows the screen holds as the last frame left them.
    std::array<bool, Screen::Rows + 1> settled{};
    // Every row, each to be looked at.
    static Rows all() {
        Rows rows;
        rows.has = (std::uint32_t{1} << Screen::Rows) - 1;
        return rows;
    }
};

// What a row holds to paint, for choosing its ways.
struct RowMix {
    bool blanks = false;  // a run of blanks to paint that an erase might cover
    bool colors = false;  // text in more than one colour to paint
};

class FrameDiff {
  public:
    // Reads `shown` as it changes while the frame is painted; all must
    // outlive it. `settled` is the screen the last frame left shown; where
    // that was this same screen, `settledAt` is its count of writes then,
    // and rows it has not written since need no look.
    FrameDiff(const Sequences& sequences, const Screen& screen, const Shown& shown,
              const Cells& settled, Size size, bool cursorVisible,
              std::optional<std::uint64_t> settledAt)
        : sequences_(&sequences),
          screen_(&screen),
          shown_(&shown),
          settled_(&settled),
          size_(size),
          cursorVisible_(cursorVisible),
          settledAt_(settledAt) {}

    const Screen& screen() const { return *screen_; }
    Size size() const { return size_; }

    // The column of the visible cursor on `row`; 0 where it is not on it.
    int exactColumn(int row) const {
        return cursorVisible_ && row == screen_->shownCursorRow() ? screen_->shownCursorColumn()
                                                                  : 0;
    }
    // The cell under a visible cursor, whose foreground shows.
    bool exact(int row, int column) const {
        return cursorVisible_ && row == screen_->shownCursorRow() &&
               column == screen_->shownCursorColumn();
    }
    // What a terminal cell showing `have` looks like beside `want`.
    bool looksSame(const Cell& have, const Cell& want, bool exactCell) const {
        if (have == want) return true;  // most cells; never one of unknown state
        if (have.fg == unknownFg) return false;
        const Sequences& s = *sequences_;
        if (s.glyph(have.ch) != s.glyph(want.ch) || have.bg != want.bg) return false;
        if (exactCell) return have.fg == want.fg;
        return s.blankGlyph(want) || have.fg == want.fg;
    }
    bool dirty(int row, int column) const {
        return !looksSame(shown_->cells[cellIndex(row, column)], screen_->cell(row, column),
                          exact(row, column));
    }
    bool rowDiffers(int row) const {
        bool settled = false;
        return lookAt(row, settled) && firstDirty(row, false) > 0;
    }
    // The row's first cell that differs; 0 for none.
    int firstDirtyColumn(int row) const { return firstDirty(row, false); }
    RowMix mixOf(int row) const;
    // The rows that differ, with the count of their cells that do.
    Rows changedRows() const;
    // The colours most blanks of the screen have.
    Cell commonBlank() const;

  private:
    // Whether the row's cells need a look at all; `settled` when the screen
    // holds it as the last frame left it.
    bool lookAt(int row, bool& settled) const;
    bool settledRow(int row) const;
    // The first dirty column, or the count of dirty cells; 0 for none.
    int firstDirty(int row, bool count) const;
    int firstDirtyIn(int row, int first, int last) const;

    const Sequences* sequences_;
    const Screen* screen_;
    const Shown* shown_;
    const Cells* settled_;
    Size size_;
    bool cursorVisible_;
    std::optional<std::uint64_t> settledAt_;
};

}  // namespace vx::ansi
