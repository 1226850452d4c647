#pragma once

#include "console/console.hpp"

namespace vx::forms {

// Paints the header rows 1-7 in colour; leaves the cursor at row 8, column 1.
void paintFormHeader(console::Console& console);

// The three application forms; each ends the program, none returns.
[[noreturn]] void runArtistForm(console::Console& console);
[[noreturn]] void runSiteForm(console::Console& console);
[[noreturn]] void runModForm(console::Console& console);

}  // namespace vx::forms
