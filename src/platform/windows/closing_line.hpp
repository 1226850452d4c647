// The line under the last screen for a console that closes when the program
// ends (started by a double-click), so that the board's number and where the
// file went can still be read. Free of <windows.h>, so that it is tested on
// every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::windows {

struct ClosingFacts {
    unsigned consoleProcesses = 0;  // GetConsoleProcessList's count; 0 when unknown
    bool windowShown = false;       // a console window of its own, or a pseudo-console's tab
    std::wstring folder;            // the current folder, in full
    std::wstring tempFolder;        // the user's temporary folder, in full
    std::optional<std::wstring> fileWritten;  // the application file this run wrote
};

// The console closes with the program: no other process shares it (cmd,
// a board, a test would) and a window shows it, which then goes.
bool consoleClosesWithProgram(const ClosingFacts& facts);

// `folder` is `parent` or inside it, by Windows' rules: letters in either
// case, either slash, a trailing one or not.
bool isInsideFolder(std::wstring_view folder, std::wstring_view parent);

// The lines to show at the bottom of the screen, each at most 80 columns,
// before waiting for a key; none where the program ends as it always did.
std::vector<std::wstring> closingLines(const ClosingFacts& facts);

}  // namespace vx::windows
