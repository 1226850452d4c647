// Placeholder until this module is written.
#include "screens/thanks.hpp"

#include "console/failure.hpp"

namespace vx::screens {
void showThanks(console::Console&) { throw console::ProgramEnd{}; }
}  // namespace vx::screens
