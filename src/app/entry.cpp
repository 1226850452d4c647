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

Ending runEntry(const std::function<void(const RunOnSeams&)>& open, const ReportFailure& report) {
    Ending ending;
    std::string failure;
    try {
        open(runOn);
    } catch (const console::TerminalGone& gone) {
        ending.gone = gone.cause;
    } catch (const std::exception& fault) {
        // No terminal, or a fault in the program itself, after the terminal
        // was handed back; say so rather than end as if all went well.
        failure = fault.what();
        ending.status = 1;
    } catch (...) {
        // Caught so that the stack unwinds and the terminal is handed back.
        failure = "unexpected failure";
        ending.status = 1;
    }
    if (ending.status == 0) return ending;
    if (report) {
        report(failure);
    } else {
        // fputs, not fprintf: on Windows a printf links mingw's own copy in.
        std::fputs(("vexari-apply: " + failure + "\n").c_str(), stderr);
    }
    return ending;
}

}  // namespace vx::app
