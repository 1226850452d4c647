// Screen -> the fewest ANSI bytes that bring the terminal from what it shows
// to what the screen holds: only changed cells, no colour or cursor sequence
// the terminal already has. Pure; the terminal writes what it returns.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ansi/dialect.hpp"
#include "ansi/frame_diff.hpp"
#include "ansi/row_cache.hpp"
#include "ansi/sequences.hpp"
#include "ansi/terminal_state.hpp"
#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace vx::ansi {

using console::Cell;
using console::CursorShape;
using console::Encoding;
using console::Screen;
using console::TextColor;
namespace cp437 = console::cp437;

class Renderer {
  public:
    explicit Renderer(const TerminalProfile& profile) : sequences_(profile) {}

    // The terminal's size; rows or columns it does not have are never drawn.
    void setSize(int rows, int columns);

    // The bytes of one frame; empty when nothing changed. A visible cursor
    // ends where the screen's stands; so does a hidden one standing on text
    // (the menu's selection), which screen readers follow.
    std::string render(const Screen& screen);

    // Anything may have changed the terminal: the next frame clears it and
    // repaints every cell, setting colours and cursor afresh.
    void forget();

    // Hands the terminal back: colours reset, the cursor at column 1 below the
    // last non-blank row the terminal shows (left where it is when that is not
    // known), autowrap on, the cursor visible in its default shape. The screen
    // stays.
    std::string restore() const;

    // Entering: autowrap off, since terminals disagree about column 80 and
    // the bottom-right cell; the renderer places the cursor itself.
    static std::string_view start();

  private:
    void moveBelowLastRow(std::string& out) const;
    void settle(const Screen& screen, const Rows& rows);

    Sequences sequences_;
    Size size_;

    bool known_ = false;
    Shown shown_;
    // The screen as the last frame left it shown, and which of its rows
    // hold text (where the hand-back leaves the cursor).
    Cells settled_{};
    std::array<bool, Screen::Rows> text_{};
    bool textKnown_ = false;
    std::optional<bool> visible_;
    std::optional<int> style_;  // DECSCUSR value last sent
    RowCache rowCache_;
};

}  // namespace vx::ansi
