// The entry: takes the console, runs the program on it and hands it back.
#include <windows.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi/ansi_terminal.hpp"
#include "app/entry.hpp"
#include "console/failure.hpp"
#include "door/door_log.hpp"
#include "door/drop_file.hpp"
#include "door/limited_channel.hpp"
#include "door/line_rate.hpp"
#include "platform/windows/closing_line.hpp"
#include "platform/windows/control_events.hpp"
#include "platform/windows/door_log.hpp"
#include "platform/windows/held_file_notice.hpp"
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

// A file another program holds is waited for as long as it stays held, with
// a line on row 25 saying so over the form.
vx::windows::HeldTargetWait heldFileWait(vx::windows::HeldFileNotice& notice) {
    vx::windows::HeldTargetWait wait;
    wait.held = [&notice](const std::string& name) { notice.held(name); };
    return wait;
}

// The current folder, remembering the name of the file written, for the
// closing line.
class RememberingStore : public vx::forms::FileStore {
  public:
    explicit RememberingStore(vx::windows::HeldTargetWait wait)
        : folder_(nullptr, std::move(wait)) {}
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

// `text` in lines of at most 80 columns, broken between words.
std::vector<std::wstring> wrapped(const std::string& text) {
    std::vector<std::wstring> lines(1);
    const std::wstring wide = vx::windows::toUtf16(text).value_or(L"?");
    std::size_t at = 0;
    while (at < wide.size()) {
        const std::size_t space = wide.find(L' ', at);
        const std::wstring word = wide.substr(at, space - at);
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 80)
            lines.emplace_back();
        if (!lines.back().empty()) lines.back() += L' ';
        lines.back() += word.substr(0, 80);
        at = space == std::wstring::npos ? wide.size() : space + 1;
    }
    return lines;
}

// The console, handed back when `run` returns or unwinds; the control
// events outlive it, so a closing window waits for its hand-back.
void openConsole(const vx::app::RunOnSeams& run) {
    // A folder the file cannot go into is said before the title: on the
    // shell's console once the program has ended, in a window of its own on
    // the screen until a key.
    const std::optional<std::string> unusable = vx::windows::unusableCurrentFolder();
    if (unusable && !vx::windows::consoleClosesWithProgram(closingFacts(false))) {
        throw vx::console::RuntimeFailure(*unusable);
    }
    const vx::windows::ControlEvents events;
    vx::windows::Win32Console screen(events);
    if (unusable) {
        std::vector<std::wstring> lines = wrapped("vexari-apply: " + *unusable);
        lines.emplace_back(L"Press a key to close this window.");
        screen.present(vx::console::Screen{});
        screen.holdLastScreen(lines);
        throw vx::console::RuntimeFailure(*unusable);
    }
    vx::windows::HeldFileNotice shown(screen);
    vx::windows::TimerPacer pacer(events);
    RememberingStore files(heldFileWait(shown));
    ClosingFacts facts = closingFacts(screen.pseudoConsole());
    // A console that closes with the program keeps its last screen until a
    // key, with a line that says where the file went.
    const auto holdLastScreen = [&] {
        if (!vx::windows::consoleClosesWithProgram(facts)) return;
        facts.folder = currentFolder();
        facts.tempFolder = tempFolder();
        facts.fileWritten = files.written();
        screen.holdLastScreen(vx::windows::closingLines(facts));
    };
    // The console speaks UTF-16, so names go to the file system as Unicode.
    run({shown, screen, pacer, files, vx::console::Encoding::Utf8, holdLastScreen});
}

// What main returns for a run: 1 for a failure, Windows' own status for an
// end by Ctrl-C or Ctrl-Break, else 0.
int exitStatus(const vx::app::Ending& ending) {
    if (ending.status != 0) return ending.status;
    return ending.gone != 0 ? vx::windows::ControlCExitStatus : 0;
}

// ---- the DOOR32 door ---------------------------------------------------------

using vx::door::CommType;
using vx::windows::DoorLog;
using vx::windows::SocketChannel;

// The idle limit: VXRI_IDLE, seconds without a key, which the board sets in
// the door's environment (there is no settings file on Windows; the caller
// cannot reach the environment); 0 is none. As the POSIX door, 10 minutes
// where none is given.
constexpr std::uint32_t DefaultIdleSeconds = 600;

std::optional<vx::ansi::Millis> idleLimit(DoorLog& log) {
    const char* given = std::getenv("VXRI_IDLE");
    std::uint32_t seconds = DefaultIdleSeconds;
    if (given != nullptr && *given != '\0') {
        const std::string_view text(given);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size()) {
            seconds = DefaultIdleSeconds;
            log.line("VXRI_IDLE '" + std::string(text.substr(0, 20)) +
                     "' is no number of seconds; the idle limit is " + std::to_string(seconds) +
                     " s");
        }
    }
    if (seconds == 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

// Runs the program on the caller's telnet connection, within the door's
// limits; the log says how it ended, and what failed.
int runOnSocket(const vx::door::DropInfo& info, DoorLog& log) {
    using namespace vx::ansi;
    vx::door::Limits limits;
    if (info.secondsLeft) limits.timeLeft = std::chrono::seconds(*info.secondsLeft);
    limits.idle = idleLimit(log);
    std::optional<SocketChannel> channel;
    std::optional<vx::door::LimitedChannel> limited;
    bool ascii = false;
    const vx::app::Ending ending = vx::app::runEntry(
        [&](const vx::app::RunOnSeams& run) {
            channel.emplace(static_cast<std::uintptr_t>(*info.commHandle),
                            vx::door::slowLineBytesPerSecond(info.baud));
            if (info.emulation == vx::door::Emulation::Ascii) {
                channel->write(vx::door::AsciiCallerLine);
                ascii = true;
                return;
            }
            // A write to a caller who stopped reading ends at a limit too.
            limited.emplace(*channel, limits,
                            [&channel](std::optional<Millis> left) { channel->limitWrites(left); });
            const vx::windows::ControlEvents events;
            AnsiTerminal terminal(
                *limited, TerminalEnvironment{vx::console::Encoding::Cp437, nullptr, nullptr});
            terminal.reportKeys([&limited] { limited->keyTaken(); });
            const TerminalProfile& profile = terminal.probe();
            vx::windows::TimerPacer pacer(events);
            vx::windows::HeldFileNotice shown(terminal);
            vx::windows::CurrentDirectory files(nullptr, heldFileWait(shown));
            run({shown, terminal, pacer, files, profile.encoding});
        },  // the caller's terminal is handed back here
        [&log](const std::string& failure) { log.line(failure + "; ended"); });
    if (ascii) {
        log.line(vx::door::AsciiLogLine);
        return 0;
    }
    if (ending.status != 0) return exitStatus(ending);
    const vx::door::LimitEnd limit = limited ? limited->ended() : vx::door::LimitEnd::None;
    if (limit != vx::door::LimitEnd::None) {
        log.line(vx::door::limitLogLine(limit, limits));
        channel->lastLine(vx::door::limitCallerLine(limit, limits) + "\r\n");
    } else if (channel->ended() == SocketChannel::End::HungUp) {
        log.line("the caller hung up");
    } else {
        log.line(ending.gone != 0 ? "ended by Ctrl-C on the board's console" : "ended");
    }
    return exitStatus(ending);
}

// What stands at the drop file's path, by Win32 rather than std::filesystem
// (most of a megabyte in a static .exe): a folder or a device is no file.
vx::door::PathKind dropFileKind(const std::string& path) {
    const std::optional<std::wstring> wide = vx::windows::toUtf16(path);
    if (!wide) return vx::door::PathKind::Missing;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return vx::door::PathKind::Missing;
    constexpr DWORD NoFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (attributes & NoFile) != 0 ? vx::door::PathKind::Other : vx::door::PathKind::RegularFile;
}

// `vexari-apply.exe -D DOOR32.SYS`: the door on the connection the drop file
// names. Nothing of what goes wrong reaches the caller; the sysop's log has it.
int runDoor(const std::string& dropFile) {
    DoorLog log(vx::windows::doorLogPath(dropFile, std::getenv("VXRI_LOG")));
    const vx::door::DropReading reading = vx::door::readDropFile(dropFile, dropFileKind);
    const vx::door::DropInfo& info = reading.info;
    log.setNode(info.node);
    for (const std::string& problem : reading.problems)
        log.line(vx::door::dropFileLogLine(problem));
    if (info.format != vx::door::DropFormat::Door32) {
        log.line("'" + dropFile + "' is no DOOR32.SYS; ended");
        return 1;
    }
    const CommType comm = info.commType.value_or(CommType::Local);
    if (comm == CommType::Local) {
        log.line("local (comm type 0): on the console");
        return exitStatus(vx::app::runEntry(openConsole));
    }
    if (comm == CommType::Serial) {
        log.line("a serial line (comm type 1) is not supported, only telnet (2); ended");
        return 1;
    }
    if (!info.commHandle) {
        log.line("telnet (comm type 2) without a socket handle on line 2; ended");
        return 1;
    }
    if (const auto why = vx::windows::unusableCurrentFolder()) {
        log.line(*why + "; ended");
        return 1;
    }
    log.line("telnet (comm type 2), " +
             (info.secondsLeft ? std::to_string(*info.secondsLeft) + " s left" : "no time limit"));
    return runOnSocket(info, log);
}

}  // namespace

// What an exception that nothing catches ends with (none should: the entry
// catches every one). The C++ runtime's own handler names the exception's
// type, and for that links in its demangler, a sixth of the .exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::fputs("vexari-apply: ended by an exception nothing caught\n", stderr);
    std::abort();
}
}  // namespace __gnu_cxx

int main(int argc, char** argv) {
    const bool door =
        argc == 3 && (std::strcmp(argv[1], "-D") == 0 || std::strcmp(argv[1], "-d") == 0);
    if (argc != 1 && !door) {
        std::fputs("usage: vexari-apply [-D DOOR32.SYS]\n", stderr);
        return 2;
    }
    if (!door) return exitStatus(vx::app::runEntry(openConsole));
    try {
        return runDoor(argv[2]);
    } catch (const std::exception& failure) {
        // No log to say it in: the drop file or the log could not be opened.
        std::fputs(("vexari-apply: " + std::string(failure.what()) + "\n").c_str(), stderr);
        return 1;
    }
}
