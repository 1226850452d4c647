// While another program holds the application file (a virus scanner, a sync
// client, the indexer), the applicant's answers wait with the form on the
// screen, and row 25 says why and which file they go into once it is free.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vx::windows {

// A display that remembers the last screen, so that the line can go over it.
class HeldFileNotice : public console::Display {
  public:
    explicit HeldFileNotice(console::Display& shown) : shown_(shown) {}

    void present(const console::Screen& screen) override;

    // The last screen again with the line on row 25; `fileName` as the file
    // store was given it (UTF-8 or CP437). May throw what presenting throws
    // (a hang-up, Ctrl-C), which ends the wait.
    void held(std::string_view fileName);

  private:
    console::Display& shown_;
    console::Screen last_;
};

// The line, in CP437, at most 79 columns so that row 25 never scrolls.
std::string heldFileLine(std::string_view fileName);

}  // namespace vx::windows
