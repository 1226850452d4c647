// Placeholder until this module is written.
#include "screens/abandon.hpp"

#include "console/failure.hpp"

namespace vx::screens {
void showAbandonScreen(console::Console&) { throw console::ProgramEnd{}; }
}  // namespace vx::screens
