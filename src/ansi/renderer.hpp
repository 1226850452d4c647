// Screen -> the fewest ANSI bytes that bring the terminal from what it shows
// to what the screen holds: only changed cells, no colour or cursor sequence
// the terminal already has. Pure; the terminal writes what it returns.
#pragma once

#include <array>
#include <cstdint>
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
    explicit Renderer(const TerminalProfile& profile) : sequences_(profile) { keepRestore(); }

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
    // stays. Made again only when what it depends on changes; equal counts
    // of its changes mean equal bytes.
    const std::string& restore() const { return restore_; }
    std::uint64_t restoreChanges() const { return restoreChanges_; }

    // Entering: autowrap off, since terminals disagree about column 80 and
    // the bottom-right cell; the renderer places the cursor itself.
    static std::string_view start();

  private:
    void findLastTextRow();
    void keepRestore();
    void settle(const Screen& screen, const Rows& rows);

    Sequences sequences_;
    Size size_;

    bool known_ = false;
    Shown shown_;
    // The screen as the last frame left it shown, and which of its rows
    // hold text (where the hand-back leaves the cursor).
    Cells settled_{};
    std::array<bool, Screen::Rows> text_{};
    std::array<std::uint8_t, Screen::Rows> textAt_{};  // a column (from 0) that showed it
    bool textKnown_ = false;
    int lastTextRow_ = 0;  // 0: none
    // The screen settled_ was taken from and its count of writes then.
    std::optional<std::uint64_t> settledSerial_;
    std::uint64_t settledWrites_ = 0;
    std::string restore_;
    std::optional<int> restoreRow_;  // the last text row it was made for; none: not known
    std::uint64_t restoreChanges_ = 0;
    std::optional<bool> visible_;
    std::optional<int> style_;  // DECSCUSR value last sent
    RowCache rowCache_;
};

}  // namespace vx::ansi
