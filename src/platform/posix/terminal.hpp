// The POSIX terminal: raw mode for the run, keys read from its input queue,
// frames written to it, and the signals that touch it. Handed back as it was
// on every way out, since the destructor runs on each of them.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/key_decoder.hpp"
#include "console/renderer.hpp"

namespace vx::posix {

using console::Blanking;
using console::ColorMode;
using console::CursorDialect;
using console::Encoding;
using console::KeyDecoder;
using console::Renderer;
using console::Screen;

class Terminal : public console::KeySource, public console::Display {
  public:
    // Takes the terminal on `inFd` (keys, modes) and `outFd` (frames) and
    // puts it in raw mode. Throws RuntimeFailure when `inFd` is no terminal.
    Terminal(Encoding encoding, ColorMode colors, int inFd = 0, int outFd = 1,
             CursorDialect cursor = CursorDialect::Decscusr,
             Blanking blanking = Blanking::Spaces);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::string pollKey() override;
    std::string waitKey() override;
    void present(const Screen& screen) override;

    // Deals with the signals that came since the last look: Ctrl-Z stops
    // the program with the terminal handed back, a resize repaints, and
    // SIGINT, SIGTERM, SIGQUIT or SIGHUP throw TerminalGone{signal}.
    void checkSignals();

    // Hands the terminal back; the destructor does it too. Harmless twice.
    void restore() noexcept;

  private:
    void enterRaw();
    void readSize();
    void readAvailable();
    void repaint();
    void suspend();
    void resume();
    [[noreturn]] void gone() const;
    void writeAll(std::string_view bytes);

    int in_;
    int out_;
    termios saved_{};
    bool raw_ = false;
    KeyDecoder decoder_;
    Renderer renderer_;
    Screen last_;  // the last frame, for repaints
    bool painted_ = false;
};

}  // namespace vx::posix
