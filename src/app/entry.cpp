#include "app/entry.hpp"

#include <cstdio>
#include <exception>

#include "app/program.hpp"
#include "console/failure.hpp"

namespace vx::app {

namespace {

void runOn(const Seams& seams) {
    console::Console console(seams.display, seams.keys, seams.pacer, seams.encoding);
    try {
        runProgram(console, seams.files);
    } catch (const console::ProgramEnd&) {
        // The last screen goes out before the terminal is handed back.
        console.flush();
        if (seams.atEnd) seams.atEnd();
    }
}

}  // namespace

Ending runEntry(const std::function<void(const RunOnSeams&)>& open) {
    Ending ending;
    try {
        open(runOn);
    } catch (const console::TerminalGone& gone) {
        ending.gone = gone.cause;
    } catch (const std::exception& failure) {
        // No terminal, or a fault in the program itself, after the terminal
        // was handed back; say so rather than end as if all went well.
        std::fprintf(stderr, "vexari-apply: %s\n", failure.what());
        ending.status = 1;
    } catch (...) {
        // Caught so that the stack unwinds and the terminal is handed back.
        std::fputs("vexari-apply: unexpected failure\n", stderr);
        ending.status = 1;
    }
    return ending;
}

}  // namespace vx::app
