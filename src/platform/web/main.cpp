// The web entry: the program in the page's terminal. main suspends through
// ASYNCIFY at every wait and pause, so the browser stays responsive.
#include <cstdio>
#include <exception>

#include "ansi/ansi_terminal.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "platform/web/host.hpp"
#include "platform/web/pacer.hpp"
#include "platform/web/page_channel.hpp"
#include "platform/web/replace_file.hpp"

namespace {

void run() {
    using namespace vx::console;
    vx::web::PageChannel channel;
    vx::ansi::AnsiTerminal terminal(channel, vx::ansi::pageProfile());
    vx::web::AsyncPacer pacer;
    Console console(terminal, terminal, pacer, terminal.profile().encoding);
    vx::web::Downloads files;
    try {
        vx::app::runProgram(console, files);
    } catch (const ProgramEnd&) {
        // The last screen stays, and the cursor is shown below it.
        console.flush();
    }
}

}  // namespace

int main() {
    int status = 0;
    try {
        run();
    } catch (const std::exception& failure) {
        // Only a fault in the program itself gets here.
        std::fprintf(stderr, "vexari-apply: %s\n", failure.what());
        status = 1;
    } catch (...) {
        std::fputs("vexari-apply: unexpected failure\n", stderr);
        status = 1;
    }
    vx::web::host::ended(status);
    return status;
}
