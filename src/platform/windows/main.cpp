// The entry: takes the console, runs the program on it and hands it back.
#include <windows.h>

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "platform/windows/closing_line.hpp"
#include "platform/windows/control_events.hpp"
#include "platform/windows/replace_file.hpp"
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
