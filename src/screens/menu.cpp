// Placeholder until this module is written.
#include "screens/menu.hpp"

#include "console/failure.hpp"

namespace vx::screens {
MenuChoice runMainMenu(console::Console&) { return MenuChoice::None; }
}  // namespace vx::screens
