// The entry: takes the terminal, runs the program on it and hands it back.
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ansi/ansi_terminal.hpp"
#include "app/entry.hpp"
#include "platform/posix/pacer.hpp"
#include "platform/posix/replace_file.hpp"
#include "platform/posix/tty_channel.hpp"

namespace {

using vx::console::Encoding;

Encoding localeEncoding() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    return utf8 ? Encoding::Utf8 : Encoding::Cp437;
}

// The terminal on standard input and output, asked what it is before the
// title; handed back when `run` returns or unwinds.
void openTerminal(const vx::app::RunOnSeams& run) {
    using namespace vx::ansi;
    vx::posix::TtyChannel channel(STDIN_FILENO, STDOUT_FILENO);
    AnsiTerminal terminal(channel, TerminalEnvironment{localeEncoding(), std::getenv("TERM"),
                                                       std::getenv("COLORTERM")});
    // The terminal's own answer decides what it is sent.
    const TerminalProfile& profile = terminal.probe();
    vx::posix::SleepingPacer pacer([&terminal] { terminal.checkEvents(); });
    vx::posix::CurrentDirectory files;
    run({terminal, terminal, pacer, files, profile.encoding});
}

// A terminal that cannot move its cursor or show colours (Emacs' shell,
// some pipes into editors) would show a heap of escape sequences.
bool dumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

}  // namespace

int main() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        std::fputs("vexari-apply: needs a terminal\n", stderr);
        return 1;
    }
    if (dumbTerminal()) {
        std::fputs("vexari-apply: needs an ANSI terminal\n", stderr);
        return 1;
    }
    const vx::app::Ending ending = vx::app::runEntry(openTerminal);
    if (ending.status != 0) return ending.status;
    const int signal = ending.gone;
    if (signal != 0) {
        // Die by the signal, so that whoever ran us sees why we ended.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return 0;
}
