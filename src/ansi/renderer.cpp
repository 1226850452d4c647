// A frame in three phases, each in its own file:
//   what changed             frame_diff: the cells that do not yet look right
//   which way to paint it    paint_ways: per row and per frame, the shortest
//                            of the ways that may win (frame_painter's strokes,
//                            motions' cursor paths)
//   what bytes go out        sequences: glyphs, colours, counted sequences
// Here: the frame's frame (clearing an unknown terminal, the cursor's
// visibility, place and shape) and what the next frame and the hand-back
// need to know.
#include "ansi/renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ansi/frame_painter.hpp"
#include "ansi/paint_ways.hpp"

namespace vx::ansi {

void Renderer::setSize(int rows, int columns) {
    size_.rows = std::clamp(rows, 1, Screen::Rows);
    size_.columns = std::clamp(columns, 1, Screen::Columns);
    size_.wider = columns > Screen::Columns;
    shown_.settled = false;
    textKnown_ = false;
    settledSerial_.reset();
    rowCache_.clear();
    findLastTextRow();
    keepRestore();
}

void Renderer::findLastTextRow() {
    lastTextRow_ = 0;
    for (int r = size_.rows; r >= 1 && lastTextRow_ == 0; --r) {
        if (text_[static_cast<std::size_t>(r - 1)]) lastTextRow_ = r;
    }
}

void Renderer::forget() {
    known_ = false;
    shown_.sgr.reset();
    shown_.row.reset();
    shown_.column.reset();
    visible_.reset();
    style_.reset();
    keepRestore();
}

std::string_view Renderer::start() {
    return decawm(false);
}

std::string Renderer::render(const Screen& screen) {
    const CursorShape& shape = screen.cursorShape();
    const bool cursorOnScreen =
        screen.shownCursorRow() <= size_.rows && screen.shownCursorColumn() <= size_.columns;
    const bool visible = shape.visible && cursorOnScreen;

    std::optional<std::uint64_t> settledAt;
    if (settledSerial_ == screen.serial() && screen.writes() >= settledWrites_) {
        settledAt = settledWrites_;
    }
    FramePainter frame(sequences_, screen, shown_, settled_, size_, visible, settledAt);
    const bool erase = sequences_.profile().blanking == Blanking::Erase;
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
        frame.out() += dectcem(false);
        visible_ = false;
    }
    const Rows rows = paintChanges(frame, rowCache_, erase, !known_);
    known_ = true;
    // A hidden cursor left on text marks it, the menu's selection, for
    // screen readers; elsewhere it stays behind the last cell painted.
    const int row = screen.shownCursorRow();
    const int column = screen.shownCursorColumn();
    if (visible || (cursorOnScreen && !sequences_.blankGlyph(screen.cell(row, column)))) {
        frame.moveTo(row, column);
    }
    std::string out = std::move(frame.out());
    settle(screen, rows);
    keepRestore();
    if (visible) {
        const int style = cursorStyle(shape);
        if (style_ != style) {
            sequences_.appendCursorStyle(out, style);
            style_ = style;
        }
        if (visible_ != true) {
            out += dectcem(true);
            visible_ = true;
        }
    }
    return out;
}

void Renderer::keepRestore() {
    const std::optional<int> row = known_ ? std::optional<int>(lastTextRow_) : std::nullopt;
    if (restoreChanges_ > 0 && row == restoreRow_) return;
    restoreRow_ = row;
    ++restoreChanges_;
    restore_ = sgrReset();
    if (row == 0) {
        restore_ += cup(1, 1);
    } else if (row) {
        // CR LF from the last non-blank row: on the bottom row it scrolls,
        // in the terminal's own colours, so the prompt gets a fresh row.
        restore_ += cup(*row, 1);
        restore_ += "\r\n";
    }
    restore_ += decawm(true);
    sequences_.appendCursorStyle(restore_, 0);
    restore_ += dectcem(true);
}

// Every cell now looks as the screen holds it: what the next frame needs
// not look at again, and which rows have text, kept up for the rows that
// changed only.
void Renderer::settle(const Screen& screen, const Rows& rows) {
    const std::size_t bytes = static_cast<std::size_t>(size_.columns) * sizeof(Cell);
    const bool sameScreen = settledSerial_ == screen.serial() && screen.writes() >= settledWrites_;
    bool textChanged = !textKnown_;
    // Only rows written since the last frame can have changed, when it was
    // this screen's.
    std::uint32_t look = (std::uint32_t{1} << size_.rows) - 1;
    if (textKnown_ && sameScreen) look &= screen.rowsWrittenSince(settledWrites_);
    for (; look != 0; look &= look - 1) {
        const int r = std::countr_zero(look) + 1;
        if (textKnown_ && rows.settled[static_cast<std::size_t>(r)]) continue;
        Cell* kept = &settled_[cellIndex(r, 1)];
        const Cell* now = &screen.cell(r, 1);
        if (textKnown_ && std::memcmp(kept, now, bytes) == 0) continue;
        std::memcpy(kept, now, bytes);
        // The rows the hand-back's prompt must stay below: mostly a row
        // keeps the text it had, so the cell that showed it is looked at
        // first.
        const auto* const first =
            shown_.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(r, 1));
        const auto i = static_cast<std::size_t>(r - 1);
        bool text =
            text_[i] && textAt_[i] < size_.columns && !console::showsNothing(first[textAt_[i]]);
        if (!text) {
            const auto* const at =
                std::find_if_not(first, first + size_.columns, console::showsNothing);
            text = at != first + size_.columns;
            if (text) textAt_[i] = static_cast<std::uint8_t>(at - first);
        }
        textChanged = textChanged || text != text_[i];
        text_[i] = text;
    }
    if (textChanged) findLastTextRow();
    textKnown_ = true;
    shown_.settled = true;
    settledSerial_ = screen.serial();
    settledWrites_ = screen.writes();
}

}  // namespace vx::ansi
