#pragma once

#include "console/console.hpp"

namespace vx::screens {

// Paints the logo in rows 5-15 and types the title into row 4.
void showTitle(console::Console& console);

}  // namespace vx::screens
