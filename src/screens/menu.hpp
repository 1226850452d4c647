#pragma once

#include "console/console.hpp"

namespace vx::screens {

enum class MenuChoice : int { None = 0, Artist = 1, Site = 2, Mod = 3, Quit = 4 };

// The light-bar menu in rows 17-20; Enter picks, Esc gives None.
MenuChoice runMainMenu(console::Console& console);

}  // namespace vx::screens
