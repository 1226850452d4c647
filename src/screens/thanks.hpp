#pragma once

#include "console/console.hpp"

namespace vx::screens {

// The closing animation and message; ends the program on Enter or Esc.
[[noreturn]] void showThanks(console::Console& console);

}  // namespace vx::screens
