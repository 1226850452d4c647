// The Console every screen and form calls, and the three seams behind it:
// where keys come from, where frames go, and how pauses pass.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace vx::console {

class KeySource {
  public:
    virtual ~KeySource() = default;
    // Returns at once: "" when no key waits, else the oldest key.
    virtual std::string pollKey() = 0;
    // Blocks until a key comes and returns it.
    virtual std::string waitKey() = 0;
};

class Display {
  public:
    virtual ~Display() = default;
    // Shows the screen as it stands; called at every flush point.
    virtual void present(const Screen& screen) = 0;
    // The question of the field about to read keys (CP437), line `line` of
    // `lines` where one question takes several fields: for a screen that
    // also says it in words. Cells alone cannot tell it: an answer typed
    // before a field reads like a label.
    virtual void describeField(std::string_view /*question*/, int /*line*/, int /*lines*/) {}
};

class Pacer {
  public:
    // One step is 10 microseconds on every platform: the title's frames of
    // 3000 steps take 30 ms, so the whole title types in under a second; the
    // thanks frames (5000) take 50 ms and the abandon screen's (7000) 70 ms.
    static constexpr std::chrono::microseconds Step{10};
    // How long a pause of `steps` lasts; nothing for a count below 1.
    static constexpr std::chrono::microseconds length(int steps) {
        return steps > 0 ? Step * steps : std::chrono::microseconds::zero();
    }

    virtual ~Pacer() = default;
    // Lets `steps` idle counting steps pass.
    virtual void pause(int steps) = 0;
};

class Console {
  public:
    Console(Display& display, KeySource& keys, Pacer& pacer, Encoding encoding = Encoding::Utf8)
        : display_(display), keys_(keys), pacer_(pacer), encoding_(encoding) {}

    void clearScreen() { screen_.clear(); }
    void setColor(TextColor fg) { screen_.setColor(fg); }
    void setColor(TextColor fg, TextColor bg) { screen_.setColor(fg, bg); }
    void placeCursor(int row, int column) { screen_.placeCursor(row, column); }
    void showCursor(int startLine, int endLine) { screen_.showCursor(startLine, endLine); }
    void hideCursor() { screen_.hideCursor(); }
    void writeText(std::string_view cp437Text) { screen_.writeText(cp437Text); }
    void writeLine(std::string_view cp437Text = {}) { screen_.writeLine(cp437Text); }
    int cursorRow() const { return screen_.cursorRow(); }
    int cursorColumn() const { return screen_.cursorColumn(); }

    // The oldest waiting key, or "" at once when none waits.
    std::string pollKey() { return keys_.pollKey(); }
    // Shows the screen, then sleeps until a key comes: "poll until a key
    // comes" without spinning.
    std::string waitKey() {
        flush();
        return keys_.waitKey();
    }
    // Shows the screen, then pauses `steps` idle counting steps.
    void delayLoop(int steps) {
        flush();
        pacer_.pause(steps);
    }
    void flush() { display_.present(screen_); }
    void describeField(std::string_view question, int line, int lines) {
        display_.describeField(question, line, lines);
    }

    const Screen& screen() const { return screen_; }
    // How text outside the screen (a file name) is best spelled for the user.
    Encoding encoding() const { return encoding_; }

  private:
    Screen screen_;
    Display& display_;
    KeySource& keys_;
    Pacer& pacer_;
    Encoding encoding_;
};

}  // namespace vx::console
