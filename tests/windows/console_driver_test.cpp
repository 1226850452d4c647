// The real .exe in a console, as a user meets it: keys typed into the
// console's input queue, the cells read back from its screen buffer. The
// console is this test's own, shared with the program, so the test writes
// nothing to it; its report goes to a log (see run-in-console).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "console/palette.hpp"
#include "forms/forms.hpp"
#include "platform/windows/control_events.hpp"
#include "unit/support/test_console.hpp"
#include "windows/console_session.hpp"
#include "windows/file_holder.hpp"

namespace vx::windows {
namespace {

namespace fs = std::filesystem;
namespace keys = console::keys;
using namespace std::chrono_literals;
using console::Screen;

std::string programPath;  // from the command line
// The output handle this test was started with, when it is the console's
// own (in a console window; see run-in-window): handed to the program as a
// shell hands it its own. Else the program gets one opened here.
HANDLE startedWith = INVALID_HANDLE_VALUE;

constexpr std::string_view ErrorLine = "..aye.. there a err0r?";

// ---- the console -----------------------------------------------------------

// What a run must hand back as it found it.
struct ConsoleState {
    DWORD inputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    COORD size{};
    SMALL_RECT window{};
    COORD cursorAt{};
    std::array<COLORREF, 16> colors{};
    std::wstring title;
};

class SharedConsole : public testing::SessionConsole {
  public:
    // Of the screen buffer this test made, or of the one active now.
    ConsoleState state(bool active = false) const {
        const HANDLE out = active ? testing::openConsoleHandle(L"CONOUT$") : this->out();
        ConsoleState s;
        GetConsoleMode(in(), &s.inputMode);
        GetConsoleCursorInfo(out, &s.cursor);
        CONSOLE_SCREEN_BUFFER_INFOEX info{};
        info.cbSize = sizeof info;
        GetConsoleScreenBufferInfoEx(out, &info);
        s.size = info.dwSize;
        s.window = info.srWindow;
        s.cursorAt = info.dwCursorPosition;
        std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), s.colors.begin());
        std::array<wchar_t, 256> title{};
        s.title.assign(title.data(), GetConsoleTitleW(title.data(), title.size()));
        if (active) CloseHandle(out);
        return s;
    }

    // Row 1-25 as UTF-16.
    std::wstring row(int row) const { return rowOf(cells(), row); }
    static std::wstring rowOf(const std::vector<CHAR_INFO>& all, int row) {
        std::wstring text;
        for (int column = 0; column < Screen::Columns; ++column) {
            text += all[static_cast<std::size_t>((row - 1) * Screen::Columns + column)]
                        .Char.UnicodeChar;
        }
        return text;
    }
    // The 25 rows one after the other, as a line that wraps runs on.
    std::wstring allRows() const {
        const std::vector<CHAR_INFO> all = cells();
        std::wstring text;
        for (int r = 1; r <= Screen::Rows; ++r) text += rowOf(all, r);
        return text;
    }
    bool shows(std::wstring_view text) const {
        const std::vector<CHAR_INFO> all = cells();
        for (int r = 1; r <= Screen::Rows; ++r) {
            if (rowOf(all, r).find(text) != std::wstring::npos) return true;
        }
        return false;
    }
    // Waits for `text` to appear anywhere on the screen.
    bool waitFor(std::wstring_view text, std::chrono::milliseconds limit = 20s) const {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
            if (shows(text)) return true;
        }
        return false;
    }

    // Wine 8's console takes no colour table: on a terminal it reads as all
    // black, in its window as wine's own colours, and a change is answered
    // but not kept. Checked wherever a console keeps one.
    bool keepsColorTable() const {
        CONSOLE_SCREEN_BUFFER_INFOEX info{};
        info.cbSize = sizeof info;
        GetConsoleScreenBufferInfoEx(out(), &info);
        const COLORREF was = info.ColorTable[1];
        info.ColorTable[1] = was ^ 0x010101;
        SetConsoleScreenBufferInfoEx(out(), &info);
        CONSOLE_SCREEN_BUFFER_INFOEX back{};
        back.cbSize = sizeof back;
        GetConsoleScreenBufferInfoEx(out(), &back);
        const bool kept = back.ColorTable[1] == info.ColorTable[1];
        info.ColorTable[1] = was;
        SetConsoleScreenBufferInfoEx(out(), &info);
        return kept;
    }

    // Text at the start of a row of this test's buffer.
    void writeAt(int row, std::wstring_view text) const {
        DWORD written = 0;
        WriteConsoleOutputCharacterW(out(), text.data(), static_cast<DWORD>(text.size()),
                                     COORD{0, static_cast<SHORT>(row)}, &written);
    }
    // Read back from the buffer active now, the one the user sees.
    std::wstring readAt(int row, int length) const {
        std::wstring text(static_cast<std::size_t>(length), L' ');
        DWORD read = 0;
        const HANDLE active = testing::openConsoleHandle(L"CONOUT$");
        ReadConsoleOutputCharacterW(active, text.data(), static_cast<DWORD>(length),
                                    COORD{0, static_cast<SHORT>(row)}, &read);
        CloseHandle(active);
        return text;
    }

    void typeCtrlC() const {
        std::array<INPUT_RECORD, 2> records{};
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            k.bKeyDown = i == 0 ? TRUE : FALSE;
            k.wRepeatCount = 1;
            k.wVirtualKeyCode = 'C';
            k.uChar.UnicodeChar = 0x03;
            k.dwControlKeyState = LEFT_CTRL_PRESSED;
        }
        DWORD written = 0;
        WriteConsoleInputW(in(), records.data(), static_cast<DWORD>(records.size()), &written);
    }
};

// ---- the program -------------------------------------------------------------

// hold_file.exe, built one directory above this test's own .exe.
fs::path holdFileProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path().parent_path() / L"hold_file.exe";
}

// The application files in `folder`.
std::vector<std::wstring> appFilesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == L".app") names.push_back(entry.path().filename().wstring());
    }
    return names;
}

// The program, started in a directory of its own on this test's console.
class Program : public testing::Program {
  public:
    Program(SharedConsole& console, const fs::path& directory)
        : testing::Program(programPath, console.in(), programOutput(console), directory) {}
    std::optional<DWORD> waitForExit(std::chrono::milliseconds limit = 20s) const {
        return testing::Program::waitForExit(limit);
    }

  private:
    // The program draws below the cursor as it stands now.
    static HANDLE programOutput(SharedConsole& console) {
        console.screenBelowCursor();
        return startedWith != INVALID_HANDLE_VALUE ? startedWith : console.out();
    }
};

class ConsoleDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        dir_ = fs::path(temp) / ("vx-driver-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        removeAll();
        fs::create_directories(dir_);
        before_ = console_.state();
        keepsColors_ = console_.keepsColorTable();
        if (!keepsColors_) std::puts("note: this console keeps no colour table; not checked");
    }
    void TearDown() override { removeAll(); }
    void removeAll() const { fs::remove_all(dir_); }

    std::vector<std::string> filesMade() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The console as the run found it: mode, cursor, buffer and window
    // size, colour table, title.
    void expectHandedBack() const {
        const ConsoleState after = console_.state(true);
        EXPECT_EQ(after.inputMode, before_.inputMode);
        EXPECT_EQ(after.cursor.bVisible, before_.cursor.bVisible);
        EXPECT_EQ(after.cursor.dwSize, before_.cursor.dwSize);
        EXPECT_EQ(after.size.X, before_.size.X);
        EXPECT_EQ(after.size.Y, before_.size.Y);
        EXPECT_EQ(after.window.Right - after.window.Left,
                  before_.window.Right - before_.window.Left);
        EXPECT_EQ(after.window.Bottom - after.window.Top,
                  before_.window.Bottom - before_.window.Top);
        EXPECT_EQ(after.colors, before_.colors);
        EXPECT_EQ(after.title, before_.title);
    }

    SharedConsole console_;
    ConsoleState before_;
    bool keepsColors_ = false;
    fs::path dir_;
};

// ---- the model: the same keys through the core, no console ------------------

std::vector<std::string> text(std::string_view cp437Text) {
    std::vector<std::string> out;
    for (const char c : cp437Text) out.emplace_back(1, c);
    return out;
}

template <typename... Parts>
std::vector<std::string> concat(const Parts&... parts) {
    std::vector<std::string> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

// The title and menu as the core paints them, after Esc at the menu.
Screen modelOfTitleAndMenu() {
    testing::TestConsole model;
    model.keys.add(keys::Esc);
    try {
        app::runProgram(model.console, model.files);
    } catch (const console::ProgramEnd&) {
    }
    return model.screen();
}

// The file the core writes from these keys for the mod form.
std::string modelModFile(const std::vector<std::string>& formKeys) {
    testing::TestConsole model;
    for (const std::string& key : formKeys) model.keys.add(key);
    try {
        forms::runModForm(model.console, model.files);
    } catch (...) {
        // The form ends in the thanks screen, which runs out of keys here.
    }
    return model.files.read("zb-vxri.app");
}

std::array<COLORREF, 16> vgaColors() {
    std::array<COLORREF, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const console::Rgb& c = console::vgaPalette[i];
        table[i] = RGB(c.r, c.g, c.b);
    }
    return table;
}

WORD attributes(const console::Cell& cell) {
    return static_cast<WORD>(static_cast<unsigned>(cell.fg) |
                             (static_cast<unsigned>(cell.bg) << 4));
}

// ---- the tests ---------------------------------------------------------------

// Every cell of the title and menu: its glyph (CP437 to Unicode) and its
// colours (the PC's numbers as attribute bits), as the core painted it.
TEST_F(ConsoleDriver, TitleAndMenuShowTheCoreCellsAndEscEndsTheRun) {
    Program program(console_, dir_);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
    // The run's own console: the cursor hidden, the PC's colours, its name.
    const ConsoleState during = console_.state(true);
    EXPECT_FALSE(during.cursor.bVisible);
    if (keepsColors_) {
        EXPECT_EQ(during.colors, vgaColors());
    }
    EXPECT_EQ(during.title, L"vexari-apply");
    console_.type({std::string(keys::Esc)});
    ASSERT_EQ(program.waitForExit(), 0u);

    const Screen model = modelOfTitleAndMenu();
    const std::vector<CHAR_INFO> shown = console_.cells();
    int wrong = 0;
    for (int row = 1; row <= Screen::Rows; ++row) {
        for (int column = 1; column <= Screen::Columns; ++column) {
            const console::Cell& want = model.cell(row, column);
            const CHAR_INFO& got =
                shown[static_cast<std::size_t>((row - 1) * Screen::Columns + column - 1)];
            const bool same =
                got.Char.UnicodeChar == static_cast<WCHAR>(console::cp437::unicode[want.ch]) &&
                got.Attributes == attributes(want);
            if (!same && ++wrong <= 5) {
                ADD_FAILURE() << "row " << row << " column " << column << ": U+" << std::hex
                              << static_cast<unsigned>(got.Char.UnicodeChar) << " attributes "
                              << got.Attributes << ", want byte " << static_cast<unsigned>(want.ch)
                              << " attributes " << attributes(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(filesMade().empty());
    expectHandedBack();
}

TEST_F(ConsoleDriver, WholeModFormGivesTheCoreFileBytes) {
    // Typed ahead in one go, as a fast typist would: é has CP437 byte 130.
    const std::vector<std::string> formKeys = concat(
        text("Zirkon"), std::vector<std::string>{std::string(keys::Enter)}, text("zb"),
        std::vector<std::string>{std::string(keys::Enter)}, text("5550199387"),
        std::vector<std::string>{std::string(keys::Enter)}, text("ada"),
        std::vector<std::string>{std::string(keys::Enter)}, text("17"),
        std::vector<std::string>{std::string(keys::Enter), std::string(keys::Enter)},
        text("zb@vexari.example"), std::vector<std::string>{std::string(keys::Enter)}, text("none"),
        std::vector<std::string>{std::string(keys::Enter), std::string(keys::Enter)},
        text("s3m, xm"), std::vector<std::string>{std::string(keys::Enter)},
        text("impulse tracker"), std::vector<std::string>{std::string(keys::Enter)}, text("tw"),
        std::vector<std::string>{std::string(keys::Backspace)}, text("wo"),
        std::vector<std::string>{std::string(keys::Enter), std::string(keys::Enter)},
        text("caf\x82 nights"),
        std::vector<std::string>{std::string(keys::Enter), std::string(keys::Enter),
                                 std::string(keys::Enter), std::string(keys::Enter),
                                 std::string(keys::Enter)});
    const std::string expected = modelModFile(formKeys);
    ASSERT_NE(expected.find("  ......... abb. zb\r\n"), std::string::npos)
        << "the model wrote no file";
    ASSERT_NE(expected.find("caf\x82 nights"), std::string::npos);

    Program program(console_, dir_);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
    console_.type(concat(std::vector<std::string>{std::string(keys::Down), std::string(keys::Down),
                                                  std::string(keys::Enter)},
                         formKeys));
    ASSERT_TRUE(console_.waitFor(L"zIrk")) << "no thanks screen";  // the board's password
    console_.type({std::string(keys::Enter)});
    ASSERT_EQ(program.waitForExit(), 0u);
    EXPECT_EQ(filesMade(), std::vector<std::string>{"zb-vxri.app"});
    EXPECT_EQ(read(dir_ / "zb-vxri.app"), expected);
    expectHandedBack();
}

TEST_F(ConsoleDriver, EscInAFieldLeadsToTheAbandonScreenAndNoFile) {
    Program program(console_, dir_);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
    console_.type(concat(std::vector<std::string>{std::string(keys::Enter)}, text("half")));
    ASSERT_TRUE(console_.waitFor(L"half"));
    // A field shows the cursor behind the text, two scan lines of eight high.
    const ConsoleState inField = console_.state();
    EXPECT_TRUE(inField.cursor.bVisible);
    EXPECT_EQ(inField.cursor.dwSize, 25u);
    console_.type({std::string(keys::Esc)});
    ASSERT_TRUE(console_.waitFor(L"hope ya fill this app out"));
    console_.type({std::string(keys::Enter)});
    ASSERT_EQ(program.waitForExit(), 0u);
    EXPECT_TRUE(filesMade().empty());
    expectHandedBack();
}

// "c:" once wrote "-vxri.app" into the root of drive C:.
TEST_F(ConsoleDriver, AbbreviationNamingADriveGivesTheErrorLineAndNoFile) {
    const fs::path rootFile = L"C:\\-vxri.app";
    fs::remove(rootFile);
    Program program(console_, dir_);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
    std::vector<std::string> formKeys =
        concat(std::vector<std::string>{std::string(keys::Down), std::string(keys::Down),
                                        std::string(keys::Enter)},
               text("x"), std::vector<std::string>{std::string(keys::Enter)}, text("c:"));
    for (int field = 0; field < 17; ++field) formKeys.emplace_back(keys::Enter);
    console_.type(formKeys);
    ASSERT_TRUE(console_.waitFor(std::wstring(ErrorLine.begin(), ErrorLine.end())));
    ASSERT_EQ(program.waitForExit(), 0u);
    EXPECT_TRUE(filesMade().empty());
    EXPECT_FALSE(fs::exists(rootFile));
    expectHandedBack();
}

// A current folder the file cannot go into is said before the title, and
// the run ends there: no form to fill in for nothing, no file elsewhere.
// Wine starts a program whose folder's path is over 260 characters in the
// Windows folder (started so from the host in long_folder_test; a start
// from here in such a folder brings wine down); /proc takes no new file.
TEST_F(ConsoleDriver, FolderTheFileCannotGoIntoIsSaidBeforeTheTitle) {
    wchar_t windowsFolder[MAX_PATH + 1] = {};
    GetWindowsDirectoryW(windowsFolder, MAX_PATH + 1);
    const struct {
        const char* name;
        fs::path folder;
        std::wstring said;
    } cases[] = {
        {"the Windows folder", windowsFolder, L"or one whose path is too long"},
        {"a folder that takes no file", L"Z:\\proc", L"cannot write in the current folder"},
    };
    for (const auto& folder : cases) {
        SCOPED_TRACE(folder.name);
        const std::vector<std::wstring> before = appFilesIn(windowsFolder);
        Program program(console_, folder.folder);
        ASSERT_TRUE(program.started()) << GetLastError();
        EXPECT_EQ(program.waitForExit(), 1u);
        EXPECT_NE(console_.allRows().find(folder.said), std::wstring::npos);
        EXPECT_FALSE(console_.shows(L"Quit 2 Dos"));
        EXPECT_EQ(appFilesIn(windowsFolder), before);
        expectHandedBack();
    }
}

// Another program holds the earlier file for far longer than a scan takes:
// the form stays with a line on row 25 that names the file, and once the
// file is let go the answers are written whole and the thanks screen comes.
TEST_F(ConsoleDriver, FileHeldLongIsWrittenOnceFreeWithALineMeanwhile) {
    const std::vector<std::string> formKeys = [] {
        std::vector<std::string> keyList =
            concat(text("x"), std::vector<std::string>{std::string(keys::Enter)}, text("zb"));
        for (int field = 0; field < 17; ++field) keyList.emplace_back(keys::Enter);
        return keyList;
    }();
    const std::string expected = modelModFile(formKeys);
    const fs::path file = dir_ / "zb-vxri.app";
    for (const int seconds : {10, 60}) {
        SCOPED_TRACE(std::to_string(seconds) + " s held");
        std::ofstream(file, std::ios::binary) << "from an earlier run\r\n";
        testing::FileHolder holder(holdFileProgram(), file, seconds * 1000);
        ASSERT_TRUE(holder.held());
        Program program(console_, dir_);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
        const auto typed = std::chrono::steady_clock::now();
        console_.type(
            concat(std::vector<std::string>{std::string(keys::Down), std::string(keys::Down),
                                            std::string(keys::Enter)},
                   formKeys));
        ASSERT_TRUE(console_.waitFor(L"zb-vxri.app is in use by another program", 10s));
        EXPECT_NE(console_.row(25).find(L"saved as soon as it is free"), std::wstring::npos);
        ASSERT_TRUE(console_.waitFor(L"zIrk", std::chrono::seconds(seconds + 20)))
            << "no thanks screen";
        const auto thanked = std::chrono::steady_clock::now() - typed;
        EXPECT_TRUE(holder.done()) << "the thanks screen before the file was let go";
        RecordProperty("thanks_after_ms_held_" + std::to_string(seconds),
                       static_cast<int>(
                           std::chrono::duration_cast<std::chrono::milliseconds>(thanked).count()));
        console_.type({std::string(keys::Enter)});
        ASSERT_EQ(program.waitForExit(), 0u);
        EXPECT_EQ(filesMade(), std::vector<std::string>{"zb-vxri.app"});
        EXPECT_EQ(read(file), expected);
        expectHandedBack();
    }
}

// Consoles as a user starts the program in: rows of earlier output above
// the cursor, a colour table and a cursor shape of their own.
struct StartingConsole {
    const char* name;
    COORD buffer;
    SHORT windowColumns;
    SHORT windowRows;
    int linesBefore;
};
constexpr StartingConsole StartingConsoles[] = {
    {"100x30 with ten rows of output", {100, 30}, 100, 30, 10},
    {"80x25, fresh", {80, 25}, 80, 25, 0},
    {"cmd's 120x9001 buffer with a 120x30 window", {120, 9001}, 120, 30, 40},
    {"60x20, too small for the screen", {60, 20}, 60, 20, 5},
};

std::wstring earlierOutput(int line) {
    return L"earlier output " + std::to_wstring(line);
}

// A colour table unlike the PC's.
std::array<COLORREF, 16> userColors() {
    std::array<COLORREF, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int n = static_cast<int>(i);
        table[i] = RGB(n * 16 + 3, 250 - n * 15, n * 7 + 1);
    }
    return table;
}

void startWith(const SharedConsole& console, const StartingConsole& start, bool keepsColors) {
    const HANDLE out = console.out();
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    GetConsoleScreenBufferInfoEx(out, &info);
    // The window small enough for the new buffer first.
    const SMALL_RECT small{
        0, 0,
        static_cast<SHORT>(
            std::min<int>(info.srWindow.Right - info.srWindow.Left + 1, start.buffer.X) - 1),
        static_cast<SHORT>(
            std::min<int>(info.srWindow.Bottom - info.srWindow.Top + 1, start.buffer.Y) - 1)};
    SetConsoleWindowInfo(out, TRUE, &small);
    ASSERT_TRUE(SetConsoleScreenBufferSize(out, start.buffer)) << GetLastError();
    DWORD written = 0;
    FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(start.buffer.X * start.buffer.Y),
                                COORD{0, 0}, &written);
    FillConsoleOutputAttribute(out, 0x07, static_cast<DWORD>(start.buffer.X * start.buffer.Y),
                               COORD{0, 0}, &written);
    for (int line = 0; line < start.linesBefore; ++line) console.writeAt(line, earlierOutput(line));
    SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(start.linesBefore)});
    // The window shows the cursor's row, as after a command.
    const SHORT top = static_cast<SHORT>(std::max(0, start.linesBefore - start.windowRows + 1));
    const SMALL_RECT window{0, top, static_cast<SHORT>(start.windowColumns - 1),
                            static_cast<SHORT>(top + start.windowRows - 1)};
    ASSERT_TRUE(SetConsoleWindowInfo(out, TRUE, &window)) << GetLastError();
    GetConsoleScreenBufferInfoEx(out, &info);
    const std::array<COLORREF, 16> colors = userColors();
    std::copy(colors.begin(), colors.end(), std::begin(info.ColorTable));
    ASSERT_TRUE(SetConsoleScreenBufferInfoEx(out, &info)) << GetLastError();
    const CONSOLE_CURSOR_INFO cursor{50, TRUE};
    SetConsoleCursorInfo(out, &cursor);
    const ConsoleState set = console.state();
    if (keepsColors) {
        ASSERT_EQ(set.colors, colors);
    }
    ASSERT_EQ(set.window.Top, window.Top);
    ASSERT_EQ(set.window.Right, window.Right);
}

// The screen below the earlier output, which stays (moved up only as far
// as the screen needs room); buffer, window size, colours and cursor come
// back; the last screen stays above the cursor. A buffer too small for the
// screen comes back untouched: its size, its window, its text and the
// cursor where the prompt was, also in a console window (run-in-window).
TEST_F(ConsoleDriver, ConsoleOfEachSizeComesBackAsItWasFound) {
    const int menuRows = console::lastUsedRow(modelOfTitleAndMenu());
    for (const StartingConsole& start : StartingConsoles) {
        SCOPED_TRACE(start.name);
        startWith(console_, start, keepsColors_);
        before_ = console_.state();
        const bool fits = start.buffer.X >= Screen::Columns && start.buffer.Y >= Screen::Rows;
        const int moved = fits ? std::max(0, start.linesBefore + Screen::Rows - start.buffer.Y) : 0;

        Program program(console_, dir_);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
        const int top = console_.screenTop();
        const ConsoleState during = console_.state(true);
        EXPECT_LE(during.window.Top, top);
        EXPECT_GE(during.window.Bottom, top + Screen::Rows - 1);
        EXPECT_GE(during.window.Right - during.window.Left + 1, Screen::Columns);
        if (keepsColors_) {
            EXPECT_EQ(during.colors, vgaColors());
        }
        console_.type({std::string(keys::Esc)});
        ASSERT_EQ(program.waitForExit(), 0u);
        expectHandedBack();

        const ConsoleState after = console_.state(true);
        if (start.linesBefore > moved) {
            const int last = start.linesBefore - moved - 1;
            EXPECT_EQ(console_.readAt(0, 20),
                      (earlierOutput(moved) + std::wstring(20, L' ')).substr(0, 20));
            EXPECT_EQ(
                console_.readAt(last, 20),
                (earlierOutput(start.linesBefore - 1) + std::wstring(20, L' ')).substr(0, 20));
        }
        if (fits) {
            EXPECT_TRUE(console_.shows(L"Quit 2 Dos"));
            EXPECT_EQ(after.cursorAt.X, 0);
            EXPECT_EQ(after.cursorAt.Y, std::min(top + menuRows, start.buffer.Y - 1));
            EXPECT_LE(after.window.Top, after.cursorAt.Y);
            EXPECT_GE(after.window.Bottom, after.cursorAt.Y);
        } else {
            EXPECT_EQ(after.cursorAt.X, before_.cursorAt.X);
            EXPECT_EQ(after.cursorAt.Y, before_.cursorAt.Y);
            EXPECT_EQ(after.window.Top, before_.window.Top);
        }
    }
}

// Ctrl-C while the title types (a pause) and at the menu (a key wait): the
// run ends at once, hands the console back and says it was Ctrl-C. Typed as
// a key, which the console turns into its control event as it does for a
// user; wine's GenerateConsoleCtrlEvent reaches no process on this console.
TEST_F(ConsoleDriver, CtrlCEndsTheRunWithTheConsoleHandedBack) {
    for (const bool atMenu : {false, true}) {
        SCOPED_TRACE(atMenu ? "at the menu" : "while the title types");
        Program program(console_, dir_);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(console_.waitFor(atMenu ? L"Quit 2 Dos" : L"\u2588"));  // the logo's blocks
        console_.typeCtrlC();
        EXPECT_EQ(program.waitForExit(5s), static_cast<DWORD>(ControlCExitStatus));
        expectHandedBack();
    }
}

}  // namespace
}  // namespace vx::windows

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // `--report FILE`: the console is the program's alone, so the report
    // goes to FILE.
    if (argc == 4 && std::string_view(argv[2]) == "--report") {
        // A copy: the C library closes the handle its stdout had.
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(out, &mode) != 0) {
            DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(),
                            &vx::windows::startedWith, 0, TRUE, DUPLICATE_SAME_ACCESS);
        }
        if (std::freopen(argv[3], "w", stdout) == nullptr ||
            std::freopen(argv[3], "a", stderr) == nullptr) {
            return 2;
        }
        argc = 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe [--report FILE]\n", argv[0]);
        return 2;
    }
    vx::windows::programPath = argv[1];
    // The program's Ctrl-C is sent to the whole console; this test lives on.
    SetConsoleCtrlHandler(nullptr, TRUE);
    return RUN_ALL_TESTS();
}
