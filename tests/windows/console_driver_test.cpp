// The real .exe in a console, as a user meets it: keys typed into the
// console's input queue, the cells read back from its screen buffer. The
// console is this test's own, shared with the program, so the test writes
// nothing to it; its report goes to a log (see run-in-console).
#include <gtest/gtest.h>
#include <windows.h>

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
#include "forms/forms.hpp"
#include "platform/windows/control_events.hpp"
#include "unit/support/test_console.hpp"
#include "windows/file_holder.hpp"

namespace vx::windows {
namespace {

namespace fs = std::filesystem;
namespace keys = console::keys;
using namespace std::chrono_literals;
using console::Screen;

std::string programPath;  // from the command line

constexpr std::string_view ErrorLine = "..aye.. there a err0r?";

// ---- the console -----------------------------------------------------------

HANDLE openConsole(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

// What a run must hand back as it found it.
struct ConsoleState {
    DWORD inputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    COORD size{};
};

class SharedConsole {
  public:
    SharedConsole() : in_(openConsole(L"CONIN$")), out_(openConsole(L"CONOUT$")) {}
    ~SharedConsole() {
        CloseHandle(in_);
        CloseHandle(out_);
    }
    HANDLE in() const { return in_; }
    HANDLE out() const { return out_; }

    ConsoleState state() const {
        ConsoleState s;
        GetConsoleMode(in_, &s.inputMode);
        GetConsoleCursorInfo(out_, &s.cursor);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out_, &info);
        s.size = info.dwSize;
        return s;
    }

    // The 80x25 cells at the top of the buffer, where the program draws.
    std::vector<CHAR_INFO> cells() const {
        std::vector<CHAR_INFO> out(Screen::Rows * Screen::Columns);
        SMALL_RECT area{0, 0, Screen::Columns - 1, Screen::Rows - 1};
        ReadConsoleOutputW(out_, out.data(), COORD{Screen::Columns, Screen::Rows}, COORD{0, 0},
                           &area);
        return out;
    }
    // Row 1-25 as UTF-16.
    std::wstring row(int row) const {
        const std::vector<CHAR_INFO> all = cells();
        std::wstring text;
        for (int column = 0; column < Screen::Columns; ++column) {
            text += all[static_cast<std::size_t>((row - 1) * Screen::Columns + column)]
                        .Char.UnicodeChar;
        }
        return text;
    }
    bool shows(std::wstring_view text) const {
        for (int r = 1; r <= Screen::Rows; ++r) {
            if (row(r).find(text) != std::wstring::npos) return true;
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

    // Each key as a press and a release, as a keyboard gives it.
    void type(const std::vector<std::string>& keyList) const {
        std::vector<INPUT_RECORD> records;
        for (const std::string& key : keyList) {
            INPUT_RECORD press = keyRecord(key);
            records.push_back(press);
            press.Event.KeyEvent.bKeyDown = FALSE;
            records.push_back(press);
        }
        DWORD written = 0;
        WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written);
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
        WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written);
    }

  private:
    static INPUT_RECORD keyRecord(const std::string& key) {
        struct Named {
            std::string_view key;
            WORD virtualKey;
            wchar_t character;
        };
        static constexpr Named named[] = {
            {keys::Enter, VK_RETURN, L'\r'},
            {keys::Esc, VK_ESCAPE, 0x1B},
            {keys::Tab, VK_TAB, L'\t'},
            {keys::Backspace, VK_BACK, L'\b'},
            {keys::Up, VK_UP, 0},
            {keys::Down, VK_DOWN, 0},
        };
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        k.bKeyDown = TRUE;
        k.wRepeatCount = 1;
        for (const Named& n : named) {
            if (key == n.key) {
                k.wVirtualKeyCode = n.virtualKey;
                k.uChar.UnicodeChar = n.character;
                if (n.character == 0) k.dwControlKeyState = ENHANCED_KEY;
                return record;
            }
        }
        k.uChar.UnicodeChar =
            static_cast<WCHAR>(console::cp437::unicode[static_cast<unsigned char>(key[0])]);
        return record;
    }

    HANDLE in_;
    HANDLE out_;
};

// ---- the program -------------------------------------------------------------

// hold_file.exe, built one directory above this test's own .exe.
fs::path holdFileProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path().parent_path() / L"hold_file.exe";
}

std::wstring wide(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end())).wstring();
}

// The program, started in a directory of its own on this test's console.
class Program {
  public:
    Program(const SharedConsole& console, const fs::path& directory) {
        std::wstring path = wide(programPath);
        if (!path.empty() && path[0] == L'/') path = L"Z:" + path;  // a wine path
        std::wstring command = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = console.in();
        startup.hStdOutput = console.out();
        startup.hStdError = console.out();
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  directory.wstring().c_str(), &startup, &process_) != 0;
    }
    ~Program() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 99);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool started() const { return started_; }

    // The exit status, or nullopt while it still runs after `limit`.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds limit = 20s) const {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) !=
            WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

  private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

class ConsoleDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        dir_ = fs::path(temp) / ("vx-driver-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        before_ = console_.state();
    }
    void TearDown() override { fs::remove_all(dir_); }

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

    // The console as the run found it: mode, cursor, size.
    void expectHandedBack() const {
        const ConsoleState after = console_.state();
        EXPECT_EQ(after.inputMode, before_.inputMode);
        EXPECT_EQ(after.cursor.bVisible, before_.cursor.bVisible);
        EXPECT_EQ(after.cursor.dwSize, before_.cursor.dwSize);
        EXPECT_EQ(after.size.X, before_.size.X);
        EXPECT_EQ(after.size.Y, before_.size.Y);
    }

    SharedConsole console_;
    ConsoleState before_;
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
    // The run's own console: 80x25, the cursor hidden.
    const ConsoleState during = console_.state();
    EXPECT_EQ(during.size.X, Screen::Columns);
    EXPECT_EQ(during.size.Y, Screen::Rows);
    EXPECT_FALSE(during.cursor.bVisible);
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

// Another program holds the earlier file for longer than the program waits
// for it (about five seconds): the error line, the old file as it was, no
// temporary file left.
TEST_F(ConsoleDriver, FileHeldTooLongGivesTheErrorLineAndKeepsTheOldFile) {
    const fs::path file = dir_ / "zb-vxri.app";
    std::ofstream(file, std::ios::binary) << "from an earlier run\r\n";
    {
        testing::FileHolder holder(holdFileProgram(), file, 10000);
        ASSERT_TRUE(holder.held());
        Program program(console_, dir_);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(console_.waitFor(L"Quit 2 Dos"));
        std::vector<std::string> formKeys =
            concat(std::vector<std::string>{std::string(keys::Down), std::string(keys::Down),
                                            std::string(keys::Enter)},
                   text("x"), std::vector<std::string>{std::string(keys::Enter)}, text("zb"));
        for (int field = 0; field < 17; ++field) formKeys.emplace_back(keys::Enter);
        const auto typed = std::chrono::steady_clock::now();
        console_.type(formKeys);
        ASSERT_TRUE(console_.waitFor(std::wstring(ErrorLine.begin(), ErrorLine.end()), 30s));
        const auto waited = std::chrono::steady_clock::now() - typed;
        RecordProperty("error_line_after_ms",
                       static_cast<int>(
                           std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
        ASSERT_EQ(program.waitForExit(), 0u);
        EXPECT_FALSE(holder.done()) << "the file was let go before the program gave up";
    }
    EXPECT_EQ(filesMade(), std::vector<std::string>{"zb-vxri.app"});
    EXPECT_EQ(read(file), "from an earlier run\r\n");
    expectHandedBack();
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe\n", argv[0]);
        return 2;
    }
    vx::windows::programPath = argv[1];
    // The program's Ctrl-C is sent to the whole console; this test lives on.
    SetConsoleCtrlHandler(nullptr, TRUE);
    return RUN_ALL_TESTS();
}
