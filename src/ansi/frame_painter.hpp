// The strokes a frame is painted with: a row left to right with spaces or
// erases, cells one colour at a time, the whole screen blanked. Each keeps
// what the terminal shows up to date with what it sent; which strokes a
// frame takes is chosen in paint_ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "ansi/frame_diff.hpp"
#include "ansi/motions.hpp"
#include "ansi/sequences.hpp"
#include "ansi/terminal_state.hpp"

namespace vx::ansi {

class FramePainter {
  public:
    // Paints onto `shown`; all must outlive the painter.
    FramePainter(const Sequences& sequences, const Screen& screen, Shown& shown,
                 const Cells& settled, Size size, bool cursorVisible,
                 std::optional<std::uint64_t> settledAt)
        : sequences_(&sequences),
          shown_(&shown),
          diff_(sequences, screen, shown, settled, size, cursorVisible, settledAt),
          motions_(sequences, diff_) {}
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    const FrameDiff& diff() const { return diff_; }
    const Sequences& sequences() const { return *sequences_; }
    std::string& out() { return out_; }
    Shown& shown() { return *shown_; }

    // The row's cells that differ, left to right; runs of blanks by erase
    // sequences where those are shorter and `erase` allows them.
    void paintRow(int row, bool erase);
    // The text of these rows one colour at a time: first what the colours in
    // force can paint, then each other colour from left to right, so that
    // cells of two colours side by side do not switch back and forth. The
    // blanks are left. Stops, answering false, once the frame holds `limit`
    // bytes.
    bool paintByColors(int firstRow, int lastRow,
                       std::size_t limit = std::numeric_limits<std::size_t>::max());
    // The whole screen blanked in one sequence, in the colours most of its
    // blanks have; what is not blank is left to paint.
    void eraseScreen(bool reset);
    // Whatever the terminal showed: cleared in its own colours, every cell
    // to be painted.
    void clearUnknown();
    void moveTo(int row, int column);
    // The cell deleted (DCH): the rest of the row moves one to the left and
    // the last column is erased in the colours in force. Only for terminals
    // that erase in the background in force.
    void deleteCell(int row, int column);

  private:
    // A cell of text, as the least a pass by colours costs counts it.
    struct PaintedText {
        int row = 0;
        int column = 0;
        std::uint8_t ch = 0;
    };
    std::size_t leastBytes(const PaintedText& last, int row, int column, std::uint8_t ch) const;
    std::size_t leastMotion(int fromRow, int from, int row, int column) const;
    bool tryErase(int row, int column, int& next);
    void goAndPaint(int row, int column);
    void put(int row, int column);
    void repeatAfter(int row, int column, std::uint8_t ch);
    void markErased(int row, int column, int count);
    void follow(const MotionPlan& plan, int row, int column);
    void setBlankColors(TextColor bg, std::optional<TextColor> fg, bool reset);
    void setColors(const Cell& want, bool blankOnly, bool reset = false);

    const Sequences* sequences_;
    Shown* shown_;
    FrameDiff diff_;
    Motions motions_;
    std::string out_;
};

}  // namespace vx::ansi
