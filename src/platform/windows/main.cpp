// The entry: takes the console, runs the program on it and hands it back.
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "ansi/ansi_terminal.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "door/drop_file.hpp"
#include "platform/windows/closing_line.hpp"
#include "platform/windows/control_events.hpp"
#include "platform/windows/door_log.hpp"
#include "platform/windows/replace_file.hpp"
#include "platform/windows/socket_channel.hpp"
#include "platform/windows/timer_pacer.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/win32_console.hpp"

namespace {

using vx::windows::ClosingFacts;

std::wstring longPath(std::wstring path) {
    std::array<wchar_t, 32768> full{};
    const DWORD length = GetLongPathNameW(path.c_str(), full.data(), full.size());
    if (length > 0 && length < full.size()) path.assign(full.data(), length);
    return path;
}

std::wstring currentFolder() {
    std::array<wchar_t, 32768> folder{};
    const DWORD length = GetCurrentDirectoryW(folder.size(), folder.data());
    return longPath(std::wstring(folder.data(), length < folder.size() ? length : 0));
}

std::wstring tempFolder() {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    const DWORD length = GetTempPathW(temp.size(), temp.data());
    return longPath(std::wstring(temp.data(), length < temp.size() ? length : 0));
}

// Who else holds the console, and whether a window shows it, as found at
// the start: a double-click gives the program a console of its own.
ClosingFacts closingFacts(bool pseudoConsole) {
    ClosingFacts facts;
    std::array<DWORD, 4> processes{};
    facts.consoleProcesses = GetConsoleProcessList(processes.data(), processes.size());
    HWND window = GetConsoleWindow();
    facts.windowShown = pseudoConsole || (window != nullptr && IsWindowVisible(window) != 0);
    return facts;
}

// The current folder, remembering the name of the file written, for the
// closing line.
class RememberingStore : public vx::forms::FileStore {
  public:
    vx::forms::Replacement replaceFile(const std::string& name, std::string_view content) override {
        vx::forms::Replacement done = folder_.replaceFile(name, content);
        if (done.written) written_ = vx::windows::toUtf16(name);
        return done;
    }
    const std::optional<std::wstring>& written() const { return written_; }

  private:
    vx::windows::CurrentDirectory folder_;
    std::optional<std::wstring> written_;
};

// Runs the program; returns the control event's cause the run was cut short
// by, 0 if none.
int run(const vx::windows::ControlEvents& events) {
    using namespace vx::console;
    vx::windows::Win32Console screen(events);
    vx::windows::TimerPacer pacer(events);
    // The console speaks UTF-16, so names go to the file system as Unicode.
    Console console(screen, screen, pacer, Encoding::Utf8);
    RememberingStore files;
    ClosingFacts facts = closingFacts(screen.pseudoConsole());
    try {
        vx::app::runProgram(console, files);
    } catch (const ProgramEnd&) {
        try {
            console.flush();
            if (vx::windows::consoleClosesWithProgram(facts)) {
                facts.folder = currentFolder();
                facts.tempFolder = tempFolder();
                facts.fileWritten = files.written();
                screen.holdLastScreen(vx::windows::closingLines(facts));
            }
        } catch (const TerminalGone& gone) {
            return gone.cause;
        }
    } catch (const TerminalGone& gone) {
        return gone.cause;
    }
    return 0;
}  // the console is handed back here, on every way out

// ---- the DOOR32 door ---------------------------------------------------------

using vx::door::CommType;
using vx::windows::DoorLog;
using vx::windows::SocketChannel;

// The caller's socket: the one the board names, or, for the test that
// cannot hand one over under wine, one opened to the loopback port in
// VXRI_TEST_CONNECT.
std::uintptr_t callerSocket(const vx::door::DropInfo& info) {
    if (const char* port = std::getenv("VXRI_TEST_CONNECT"); port != nullptr && *port != '\0') {
        return vx::windows::connectLoopback(static_cast<unsigned short>(std::atoi(port)));
    }
    return static_cast<std::uintptr_t>(*info.commHandle);
}

// Runs the program on the caller's telnet connection; the log says how it
// ended.
int runOnSocket(const vx::windows::ControlEvents& events, const vx::door::DropInfo& info,
                const DoorLog& log) {
    using namespace vx::console;
    using namespace vx::ansi;
    std::optional<SocketChannel::Clock::time_point> deadline;
    if (info.secondsLeft) {
        deadline = SocketChannel::Clock::now() + std::chrono::seconds(*info.secondsLeft);
    }
    SocketChannel channel(callerSocket(info), deadline);
    if (info.emulation == vx::door::Emulation::Ascii) {
        channel.write("vexari-apply needs an ANSI terminal; set yours to ANSI and come back.\r\n");
        log.line("the caller's terminal is ASCII; ended");
        return 0;
    }
    int cause = 0;
    {
        AnsiTerminal terminal(channel, TerminalEnvironment{Encoding::Cp437, nullptr, nullptr});
        try {
            const TerminalProfile& profile = terminal.probe();
            vx::windows::TimerPacer pacer(events);
            Console console(terminal, terminal, pacer, profile.encoding);
            vx::windows::CurrentDirectory files;
            try {
                vx::app::runProgram(console, files);
            } catch (const ProgramEnd&) {
                console.flush();
            }
        } catch (const TerminalGone& gone) {
            cause = gone.cause;
        }
    }  // the caller's terminal is handed back here
    switch (channel.ended()) {
        case SocketChannel::End::HungUp:
            log.line("the caller hung up");
            break;
        case SocketChannel::End::TimeUp:
            log.line("the caller's time is up; handed back to the board");
            break;
        case SocketChannel::End::None:
            log.line(cause != 0 ? "ended by Ctrl-C on the board's console" : "ended");
            break;
    }
    return cause;
}

// `vexari-apply.exe -D DOOR32.SYS`: the door on the connection the drop file
// names. Nothing of what goes wrong reaches the caller; the sysop's log has it.
int runDoor(const vx::windows::ControlEvents& events, const std::string& dropFile) {
    DoorLog log(vx::windows::doorLogPath(dropFile, std::getenv("VXRI_LOG")));
    const vx::door::DropReading reading = vx::door::readDropFile(dropFile);
    const vx::door::DropInfo& info = reading.info;
    log.setNode(info.node);
    for (const std::string& problem : reading.problems) log.line(problem);
    if (info.format != vx::door::DropFormat::Door32) {
        log.line("'" + dropFile + "' is no DOOR32.SYS; ended");
        return 1;
    }
    const CommType comm = info.commType.value_or(CommType::Local);
    if (comm == CommType::Local) {
        log.line("local (comm type 0): on the console");
        return run(events);
    }
    if (comm == CommType::Serial) {
        log.line("a serial line (comm type 1) is not supported, only telnet (2); ended");
        return 1;
    }
    if (!info.commHandle && std::getenv("VXRI_TEST_CONNECT") == nullptr) {
        log.line("telnet (comm type 2) without a socket handle on line 2; ended");
        return 1;
    }
    log.line("telnet (comm type 2), " +
             (info.secondsLeft ? std::to_string(*info.secondsLeft) + " s left" : "no time limit"));
    try {
        return runOnSocket(events, info, log);
    } catch (const std::exception& failure) {
        log.line(std::string(failure.what()) + "; ended");
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool door =
        argc == 3 && (std::strcmp(argv[1], "-D") == 0 || std::strcmp(argv[1], "-d") == 0);
    if (argc != 1 && !door) {
        std::fputs("usage: vexari-apply [-D DOOR32.SYS]\n", stderr);
        return 2;
    }
    int cause = 0;
    try {
        // Outlives the console, so a closing window waits for its hand-back.
        const vx::windows::ControlEvents events;
        if (door) {
            const int status = runDoor(events, argv[2]);
            if (status == 1) return 1;
            cause = status;
        } else {
            cause = run(events);
        }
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
