// Phase one of a frame, what changed: which cells of the terminal do not
// yet look as the screen holds them. A blank's foreground does not show,
// except under a visible cursor, so such cells are not counted.
#pragma once

#include <cstddef>

#include "ansi/sequences.hpp"
#include "ansi/terminal_state.hpp"

namespace vx::ansi {

// What a row holds to paint, for choosing its ways.
struct RowMix {
    bool blanks = false;  // a run of blanks to paint that an erase might cover
    bool colors = false;  // text in more than one colour to paint
};

class FrameDiff {
  public:
    // Reads `shown` as it changes while the frame is painted; all must
    // outlive it. `settled` is the screen the last frame left shown.
    FrameDiff(const Sequences& sequences, const Screen& screen, const Shown& shown,
              const Cells& settled, Size size, bool cursorVisible)
        : sequences_(&sequences),
          screen_(&screen),
          shown_(&shown),
          settled_(&settled),
          size_(size),
          cursorVisible_(cursorVisible) {}

    const Screen& screen() const { return *screen_; }
    Size size() const { return size_; }

    // The cell under a visible cursor, whose foreground shows.
    bool exact(int row, int column) const {
        return cursorVisible_ && row == screen_->shownCursorRow() &&
               column == screen_->shownCursorColumn();
    }
    // What a terminal cell showing `have` looks like beside `want`.
    bool looksSame(const Cell& have, const Cell& want, bool exactCell) const;
    bool dirty(int row, int column) const {
        return !looksSame(shown_->cells[cellIndex(row, column)], screen_->cell(row, column),
                          exact(row, column));
    }
    bool rowDiffers(int row) const;
    RowMix mixOf(int row) const;
    std::size_t dirtyCells() const;
    // The colours most blanks of the screen have.
    Cell commonBlank() const;

  private:
    const Sequences* sequences_;
    const Screen* screen_;
    const Shown* shown_;
    const Cells* settled_;
    Size size_;
    bool cursorVisible_;
};

}  // namespace vx::ansi
