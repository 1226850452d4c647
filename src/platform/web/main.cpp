// The web entry: the program in the page's terminal. main suspends through
// ASYNCIFY at every wait and pause, so the browser stays responsive.
#include "ansi/ansi_terminal.hpp"
#include "app/entry.hpp"
#include "platform/web/host.hpp"
#include "platform/web/pacer.hpp"
#include "platform/web/page_channel.hpp"
#include "platform/web/page_display.hpp"
#include "platform/web/replace_file.hpp"

namespace {

// The page's terminal; at the end the last screen stays, with the cursor
// shown below it.
void openPage(const vx::app::RunOnSeams& run) {
    vx::web::PageChannel channel;
    vx::ansi::AnsiTerminal terminal(channel, vx::ansi::pageProfile());
    vx::web::AsyncPacer pacer;
    vx::web::PageDisplay display(terminal);
    vx::web::Downloads files;
    run({display, terminal, pacer, files, terminal.profile().encoding});
}

}  // namespace

int main() {
    // Nothing ends a page's run from outside: a status, and no cause.
    const int status = vx::app::runEntry(openPage).status;
    vx::web::host::ended(status);
    return status;
}
