// The Windows console: keys from its input queue as KEY_EVENTs, frames as
// cells written straight into its screen buffer (the PC's colour numbers are
// the console's attribute bits), the VGA palette in its colour table. Handed
// back as it was on every way out, since the destructor runs on each of them.
#pragma once

#include <windows.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "platform/windows/console_layout.hpp"
#include "platform/windows/control_events.hpp"

namespace vx::windows {

using console::Screen;

class Win32Console : public console::KeySource, public console::Display {
  public:
    // Takes the console of this process. Throws RuntimeFailure when there
    // is none (input or output redirected).
    explicit Win32Console(const ControlEvents& events);
    ~Win32Console() override;
    Win32Console(const Win32Console&) = delete;
    Win32Console& operator=(const Win32Console&) = delete;

    std::string pollKey() override;
    std::string waitKey() override;
    void present(const Screen& screen) override;

    // Windows Terminal or another host on a pseudo-console.
    bool pseudoConsole() const { return console_.pseudoConsole; }

    // The last lines below the last screen, bottom-aligned on row 25, and a
    // wait for any key; for a console that closes when the program ends.
    void holdLastScreen(const std::vector<std::wstring>& lines);

    // Hands the console back; the destructor does it too. Harmless twice.
    void restore() noexcept;

  private:
    void takeConsole();
    void placeScreen();
    void useSecondBuffer();
    void useVgaPalette();
    void findOrigin();
    void readInput();
    void draw(const Screen& screen);
    void drawCursor(const Screen& screen);
    void drawClosingLines();
    [[noreturn]] void gone() const;

    const ControlEvents& events_;
    HANDLE in_;
    HANDLE found_;  // the screen buffer the program was started with
    HANDLE out_;    // the one it draws in: found_, or a second of its own
    FoundConsole console_;
    Layout layout_;
    // What undoes each change made to the console, the last one first.
    std::vector<std::function<void()>> undo_;

    std::deque<std::string> keys_;

    // Where the 80x25 screen sits in the buffer, and how much of it fits.
    COORD origin_{0, 0};
    SHORT rows_ = Screen::Rows;
    SHORT columns_ = Screen::Columns;
    std::array<CHAR_INFO, Screen::Rows * Screen::Columns> shown_{};
    bool known_ = false;  // shown_ is what the console shows
    Screen last_;         // the last frame, for repaints
    bool painted_ = false;
    std::vector<std::wstring> closing_;  // see holdLastScreen
    CONSOLE_CURSOR_INFO cursor_{};
    bool cursorKnown_ = false;
    COORD cursorAt_{-1, -1};
};

}  // namespace vx::windows
