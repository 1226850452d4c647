// Whether the program waits for a key at the end, and the line it shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/closing_line.hpp"

namespace vx::windows {
namespace {

const std::wstring Temp = L"C:\\Users\\Ada\\AppData\\Local\\Temp\\";
const std::wstring Games = L"C:\\games\\vexari";
const std::wstring InZip =
    L"C:\\Users\\Ada\\AppData\\Local\\Temp\\Temp1_vexari-apply-1.0-windows.zip";

ClosingFacts facts(unsigned processes, bool window, const std::wstring& folder,
                   std::optional<std::wstring> file) {
    return {processes, window, folder, Temp, std::move(file)};
}

TEST(ClosingLine, OnlyAConsoleThatClosesWithTheProgramWaits) {
    struct Case {
        const char* name;
        ClosingFacts facts;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"double-click, file written",
         facts(1, true, Games, L"ab-vxri.app"),
         {L"press a key to close: ab-vxri.app is in C:\\games\\vexari"}},
        {"double-click, abandoned", facts(1, true, Games, std::nullopt), {L"press a key to close"}},
        {"from cmd: cmd shares the console", facts(2, true, Games, L"ab-vxri.app"), {}},
        {"a board's console with its door", facts(3, true, Games, L"ab-vxri.app"), {}},
        {"the process list unknown", facts(0, true, Games, L"ab-vxri.app"), {}},
        // wine on a terminal: the terminal stays when the program ends.
        {"alone, but no window to close", facts(1, false, Games, L"ab-vxri.app"), {}},
        {"started inside the zip",
         facts(1, true, InZip, L"ab-vxri.app"),
         {L"press a key to close: ab-vxri.app is in a temporary folder (the zip was not",
          L"unpacked): C:\\Users\\Ada\\AppData\\Local\\Temp\\Temp1_vexari-apply-1.0-windows.zip"}},
        {"inside the zip, abandoned",
         facts(1, true, InZip, std::nullopt),
         {L"press a key to close (a temporary folder, the zip was not unpacked:",
          L"C:\\Users\\Ada\\AppData\\Local\\Temp\\Temp1_vexari-apply-1.0-windows.zip)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(consoleClosesWithProgram(c.facts), !c.lines.empty());
        EXPECT_EQ(closingLines(c.facts), c.lines);
    }
}

TEST(ClosingLine, APathWiderThanARowIsCutNotLost) {
    const std::wstring deep = Temp + std::wstring(90, L'x');
    const std::vector<std::wstring> lines = closingLines(facts(1, true, deep, L"ab-vxri.app"));
    std::wstring joined;
    for (const std::wstring& line : lines) {
        EXPECT_LE(line.size(), 80u);
        joined += line;
    }
    EXPECT_NE(joined.find(deep), std::wstring::npos);
}

TEST(ClosingLine, TemporaryFolderIsToldByWindowsRules) {
    struct Case {
        std::wstring folder;
        bool inside;
    };
    const Case cases[] = {
        {InZip, true},
        {L"c:\\users\\ada\\appdata\\local\\temp", true},
        {L"C:/Users/Ada/AppData/Local/Temp/7zO1234", true},
        {L"C:\\Users\\Ada\\AppData\\Local\\Temporary", false},
        {L"C:\\Users\\Ada\\AppData\\Local", false},
        {Games, false},
        {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isInsideFolder(c.folder, Temp), c.inside);
    EXPECT_FALSE(isInsideFolder(Games, L""));
}

}  // namespace
}  // namespace vx::windows
