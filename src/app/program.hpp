// The program's one flow: start-up, title, menu, and the chosen screen.
#pragma once

#include <array>

#include "console/console.hpp"
#include "forms/replace_file.hpp"

namespace vx::app {

// What each menu choice leads to, indexed by MenuChoice (0 Esc, 1 artist,
// 2 site, 3 mod, 4 quit), with the store the forms write their file into.
// None of these returns.
using ChoiceScreen = void (*)(console::Console&, forms::FileStore&);
using DispatchTable = std::array<ChoiceScreen, 5>;
extern const DispatchTable choiceScreens;

// Runs start-up and the flow on `console`, an application going into
// `files`; every run ends by throwing ProgramEnd (see console::endProgram),
// never by returning. A run-time failure (any
// std::exception) from anywhere in the flow ends in the error line; ProgramEnd and TerminalGone
// pass through untouched. `dispatch` is a seam for tests.
[[noreturn]] void runProgram(console::Console& console, forms::FileStore& files,
                             const DispatchTable& dispatch = choiceScreens);

}  // namespace vx::app
