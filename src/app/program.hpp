// The program's one flow: start-up, title, menu, and the chosen screen.
#pragma once

#include "console/console.hpp"

namespace vx::app {

// Runs start-up and the flow on `console`; every run ends by throwing
// ProgramEnd (see endProgram), never by returning.
[[noreturn]] void runProgram(console::Console& console);

// The one way a run ends: unwinds to main, which hands the terminal back.
[[noreturn]] void endProgram();

}  // namespace vx::app
