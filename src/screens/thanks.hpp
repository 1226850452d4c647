// The closing screen of every run that is not abandoned: falling letters, the
// message with the board's number, and a pulse until Enter or Esc.
#pragma once

#include "console/console.hpp"

namespace vx::screens {

// Never returns; ends the program on Enter or Esc.
[[noreturn]] void showThanks(console::Console& console);

}  // namespace vx::screens
