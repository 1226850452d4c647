// The entry: takes the console, runs the program on it and hands it back.
#include <cstdio>
#include <exception>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "platform/windows/control_events.hpp"
#include "platform/windows/replace_file.hpp"
#include "platform/windows/timer_pacer.hpp"
#include "platform/windows/win32_console.hpp"

namespace {

// Runs the program; returns the control event's cause the run was cut short
// by, 0 if none.
int run(const vx::windows::ControlEvents& events) {
    using namespace vx::console;
    vx::windows::Win32Console screen(events);
    vx::windows::TimerPacer pacer(events);
    // The console speaks UTF-16, so names go to the file system as Unicode.
    Console console(screen, screen, pacer, Encoding::Utf8);
    vx::windows::CurrentDirectory files;
    try {
        vx::app::runProgram(console, files);
    } catch (const ProgramEnd&) {
        try {
            console.flush();
        } catch (const TerminalGone& gone) {
            return gone.cause;
        }
    } catch (const TerminalGone& gone) {
        return gone.cause;
    }
    return 0;
}  // the console is handed back here, on every way out

}  // namespace

int main() {
    int cause = 0;
    try {
        // Outlives the console, so a closing window waits for its hand-back.
        const vx::windows::ControlEvents events;
        cause = run(events);
    } catch (const std::exception& failure) {
        // No console, or a fault in the program itself, after the console
        // was handed back; say so rather than end as if all went well.
        std::fprintf(stderr, "vexari-apply: %s\n", failure.what());
        return 1;
    } catch (...) {
        std::fputs("vexari-apply: unexpected failure\n", stderr);
        return 1;
    }
    // Ended by Ctrl-C or Ctrl-Break: say so as Windows says it.
    return cause != 0 ? vx::windows::ControlCExitStatus : 0;
}
