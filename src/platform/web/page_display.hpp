// The page's terminal as the program's display, which also tells the page
// in words which question the waiting field asks, for its screen reader.
#pragma once

#include "console/console.hpp"

namespace vx::web {

class PageDisplay : public console::Display {
  public:
    explicit PageDisplay(console::Display& terminal) : terminal_(terminal) {}
    void present(const console::Screen& screen) override { terminal_.present(screen); }
    void describeField(std::string_view question, int line, int lines) override;

  private:
    console::Display& terminal_;
};

}  // namespace vx::web
