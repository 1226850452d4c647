#pragma once

#include "console/console.hpp"

namespace vx::screens {

// What Esc in a field leads to; ends the program on Enter or Esc.
[[noreturn]] void showAbandonScreen(console::Console& console);

}  // namespace vx::screens
