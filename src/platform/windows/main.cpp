// The entry: takes the console, runs the program on it and hands it back.
#include "app/entry.hpp"
#include "platform/windows/control_events.hpp"
#include "platform/windows/timer_pacer.hpp"
#include "platform/windows/win32_console.hpp"

namespace {

// The console, handed back when `run` returns or unwinds; the control
// events outlive it, so a closing window waits for its hand-back.
void openConsole(const vx::app::RunOnSeams& run) {
    const vx::windows::ControlEvents events;
    vx::windows::Win32Console screen(events);
    vx::windows::TimerPacer pacer(events);
    // The console speaks UTF-16, so names go to the file system as Unicode.
    run({screen, screen, pacer, vx::console::Encoding::Utf8});
}

}  // namespace

int main() {
    const vx::app::Ending ending = vx::app::runEntry(openConsole);
    if (ending.status != 0) return ending.status;
    // Ended by Ctrl-C or Ctrl-Break: say so as Windows says it.
    return ending.gone != 0 ? vx::windows::ControlCExitStatus : 0;
}
