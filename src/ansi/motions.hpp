// How the cursor gets to a cell for the fewest bytes: an absolute
// placement, relative steps, or writing the cells on the way again where
// they come out right. Never a bare LF that is meant to keep the column:
// door hosts turn every LF into CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ansi/frame_diff.hpp"
#include "ansi/sequences.hpp"
#include "ansi/terminal_state.hpp"

namespace vx::ansi {

// A way to a cell, chosen by its length before any of it is spelt: a
// vertical part, then one along the row from `from`.
struct MotionPlan {
    enum class Vertical : std::uint8_t { Stay, Cup, Ind, Cud, LineFeeds, Ri, Cuu };
    enum class Along : std::uint8_t { Stay, Return, Back, Backspaces, Forward, Rewrite };
    Vertical vertical = Vertical::Stay;
    Along along = Along::Stay;
    int from = 0;
    std::size_t bytes = 0;
};

class Motions {
  public:
    // Both must outlive it.
    Motions(const Sequences& sequences, const FrameDiff& diff)
        : sequences_(&sequences), diff_(&diff) {}

    // The cheapest way from where `shown` has the cursor to a cell, with the
    // colours `sgr` in force, chosen and counted but not spelt.
    MotionPlan plan(const Shown& shown, int row, int column, const std::optional<Sgr>& sgr) const;
    // The chosen way, spelt onto `out`.
    void spell(std::string& out, const MotionPlan& plan, const Shown& shown, int row, int column,
               const std::optional<Sgr>& sgr) const;

    // What writing a cell on the way again in `sgr` sends: its own glyph
    // where that comes out right; a space over a cell still to be painted,
    // since every such cell is painted before the frame ends; nothing else.
    std::optional<std::uint8_t> rewriteGlyph(int row, int column, const Sgr& sgr) const;

  private:
    // What writing the cells from `from` up to `to` again sends, counted up
    // to `limit` and a byte past it; nullopt where one would not come out right.
    std::optional<std::size_t> rewriteBytes(int row, int from, int to, const Sgr& sgr,
                                            std::size_t limit) const;
    void horizontal(MotionPlan& plan, int row, int from, int to,
                    const std::optional<Sgr>& sgr) const;

    const Sequences* sequences_;
    const FrameDiff* diff_;
};

}  // namespace vx::ansi
