// Placeholder until this module is written.
#include "forms/forms.hpp"

#include "console/failure.hpp"

namespace vx::forms {
void paintFormHeader(console::Console&) {}
void runArtistForm(console::Console&) { throw console::ProgramEnd{}; }
void runSiteForm(console::Console&) { throw console::ProgramEnd{}; }
void runModForm(console::Console&) { throw console::ProgramEnd{}; }
}  // namespace vx::forms
