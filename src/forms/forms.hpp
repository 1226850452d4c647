#pragma once

#include "console/console.hpp"
#include "forms/replace_file.hpp"

namespace vx::forms {

// Paints the header rows 1-7 in colour; leaves the cursor at row 8, column 1.
void paintFormHeader(console::Console& console);

// The three application forms; each writes its file into `files` and ends
// the program, none returns.
[[noreturn]] void runArtistForm(console::Console& console, FileStore& files);
[[noreturn]] void runSiteForm(console::Console& console, FileStore& files);
[[noreturn]] void runModForm(console::Console& console, FileStore& files);

}  // namespace vx::forms
