// The two ways a run is cut short. Both unwind to main, so every destructor on
// the way (the terminal's above all) runs.
#pragma once

#include <stdexcept>

namespace vx::console {

// A run-time failure: caught by the one error trap around the program's flow.
struct RuntimeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The end of the run. Deliberately not a std::exception, so that no handler
// meant for failures can swallow it.
struct ProgramEnd {};

// The one way a run ends: unwinds to main, which hands the terminal back.
// The application file closes itself, so nothing else is left to do here.
[[noreturn]] inline void endProgram() {
    throw ProgramEnd{};
}

// The run ends because the terminal went away (hang-up, end of input) or the
// system asked it to. `cause` is the platform's own reason, 0 when none: the
// signal on POSIX, which main dies by once the terminal is handed back; the
// console control event plus one on Windows.
struct TerminalGone {
    int cause = 0;
};

}  // namespace vx::console
