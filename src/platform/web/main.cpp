// The web entry: the program in the page's terminal. main suspends through
// ASYNCIFY at every wait and pause, so the browser stays responsive.
#include <cstdio>
#include <exception>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "platform/web/host.hpp"
#include "platform/web/pacer.hpp"
#include "platform/web/replace_file.hpp"
#include "platform/web/web_terminal.hpp"

namespace {

void run() {
    using namespace vx::console;
    vx::web::WebTerminal terminal;
    vx::web::AsyncPacer pacer;
    Console console(terminal, terminal, pacer, Encoding::Utf8);
    vx::web::Downloads files;
    try {
        vx::app::runProgram(console, files);
    } catch (const ProgramEnd&) {
        // The last screen stays: nothing to hand back, no shell follows.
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
