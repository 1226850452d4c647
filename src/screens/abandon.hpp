// What Esc in a field leads to: the header, a plea, and a box that says
// smack me until Enter or Esc ends the run.
#pragma once

#include "console/console.hpp"

namespace vx::screens {

// Never returns; ends the program on Enter or Esc. The Esc that led here has
// already been taken by the caller.
[[noreturn]] void showAbandonScreen(console::Console& console);

}  // namespace vx::screens
