// The entry: takes the terminal, runs the program on it and hands it back.
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "ansi/ansi_terminal.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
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

// The door wrapper's pipe for a byte per key (VXRI_KEY_FD): only a pipe
// that is open here, so a stray value can reach no file or terminal; set
// not to block, so a wrapper that stops reading cannot hold the program.
int keyReportPipe() {
    const char* value = std::getenv("VXRI_KEY_FD");
    if (value == nullptr) return -1;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    ::unsetenv("VXRI_KEY_FD");
    struct stat info {};
    if (end == value || *end != '\0' || fd < 3 || fd > 1024) return -1;
    const int pipe = static_cast<int>(fd);
    if (::fstat(pipe, &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
    const int flags = ::fcntl(pipe, F_GETFL);
    if (flags < 0 || ::fcntl(pipe, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    ::fcntl(pipe, F_SETFD, FD_CLOEXEC);
    return pipe;
}

// Runs the program; returns the signal the run was cut short by, 0 if none.
int run(Encoding locale) {
    using namespace vx::console;
    using namespace vx::ansi;
    const int keys = keyReportPipe();
    vx::posix::TtyChannel channel(STDIN_FILENO, STDOUT_FILENO);
    AnsiTerminal terminal(
        channel, TerminalEnvironment{locale, std::getenv("TERM"), std::getenv("COLORTERM")});
    if (keys >= 0) {
        terminal.reportKeys([keys] { [[maybe_unused]] const auto n = ::write(keys, "k", 1); });
    }
    try {
        // Before the title: the terminal's own answer decides what it is sent.
        const TerminalProfile& profile = terminal.probe();
        vx::posix::SleepingPacer pacer([&terminal] { terminal.checkEvents(); });
        Console console(terminal, terminal, pacer, profile.encoding);
        vx::posix::CurrentDirectory files;
        try {
            vx::app::runProgram(console, files);
        } catch (const ProgramEnd&) {
            console.flush();
        }
    } catch (const TerminalGone& gone) {
        return gone.cause;
    }
    return 0;
}  // the terminal is handed back here, on every way out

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
    int signal = 0;
    try {
        signal = run(localeEncoding());
    } catch (const std::exception& failure) {
        // Only a fault in the program itself gets here, after the terminal
        // was handed back; say so rather than end as if all went well.
        std::fprintf(stderr, "vexari-apply: %s\n", failure.what());
        return 1;
    } catch (...) {
        // Caught so that the stack unwinds and the terminal is handed back.
        std::fputs("vexari-apply: unexpected failure\n", stderr);
        return 1;
    }
    if (signal != 0) {
        // Die by the signal, so that whoever ran us sees why we ended.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return 0;
}
