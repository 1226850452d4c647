// Placeholder until this module is written.
#include "app/program.hpp"

#include "console/failure.hpp"

namespace vx::app {
void runProgram(console::Console&) { throw console::ProgramEnd{}; }
void endProgram() { throw console::ProgramEnd{}; }
}  // namespace vx::app
