// The page's xterm.js terminal as the program's screen and keyboard: frames
// go out as the renderer's UTF-8 bytes, typed bytes come in through the same
// key decoder as the terminal build's.
#pragma once

#include <string>

#include "ansi/key_decoder.hpp"
#include "ansi/renderer.hpp"
#include "console/console.hpp"

namespace vx::web {

class WebTerminal : public console::KeySource, public console::Display {
  public:
    // Bright colours: the page sets the VGA palette as the terminal's 16.
    WebTerminal();

    std::string pollKey() override;
    std::string waitKey() override;
    void present(const console::Screen& screen) override;

  private:
    void readAvailable();

    ansi::KeyDecoder decoder_;
    ansi::Renderer renderer_;
};

}  // namespace vx::web
