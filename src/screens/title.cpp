// Placeholder until this module is written.
#include "screens/title.hpp"

#include "console/failure.hpp"

namespace vx::screens {
void showTitle(console::Console&) {}
}  // namespace vx::screens
