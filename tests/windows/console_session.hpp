// What the wine drivers share: the console this test and the program both
// use (its handles, keys typed into its input queue as a keyboard gives
// them, the program's 80x25 cells read back from the buffer active now) and
// the program started on it in a folder of its own.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/screen.hpp"

namespace vx::testing {

// A handle of this process on "CONIN$" or "CONOUT$" (the buffer active now),
// which a program started with handles inherited may share.
inline HANDLE openConsoleHandle(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

// A key as the core spells it (console/keys.hpp, or one CP437 byte) as the
// console's keyboard gives it.
inline INPUT_RECORD keyRecord(std::string_view key) {
    namespace keys = console::keys;
    struct Named {
        std::string_view key;
        WORD virtualKey;
        wchar_t character;
        bool enhanced;
    };
    static constexpr Named named[] = {
        {keys::Enter, VK_RETURN, L'\r', false},
        {keys::Esc, VK_ESCAPE, 0x1B, false},
        {keys::Tab, VK_TAB, L'\t', false},
        {keys::Backspace, VK_BACK, L'\b', false},
        {keys::Up, VK_UP, 0, true},
        {keys::Down, VK_DOWN, 0, true},
        {keys::Left, VK_LEFT, 0, true},
        {keys::Right, VK_RIGHT, 0, true},
        {keys::Home, VK_HOME, 0, true},
        {keys::F1, VK_F1, 0, false},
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
            if (n.enhanced) k.dwControlKeyState = ENHANCED_KEY;
            return record;
        }
    }
    k.uChar.UnicodeChar =
        static_cast<WCHAR>(console::cp437::unicode[static_cast<unsigned char>(key.at(0))]);
    return record;
}

// The console as a test and the program share it.
class SessionConsole {
  public:
    SessionConsole() : in_(openConsoleHandle(L"CONIN$")), out_(openConsoleHandle(L"CONOUT$")) {}
    ~SessionConsole() {
        CloseHandle(in_);
        CloseHandle(out_);
    }
    SessionConsole(const SessionConsole&) = delete;
    SessionConsole& operator=(const SessionConsole&) = delete;

    HANDLE in() const { return in_; }
    // The screen buffer active when the test began.
    HANDLE out() const { return out_; }

    // A program started now draws below the cursor, moving the buffer's
    // rows up where fewer than 25 are left; in a buffer too small for the
    // screen it draws at the top of a buffer of its own.
    void screenBelowCursor() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out_, &info);
        const int start = info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0);
        const bool fits =
            info.dwSize.X >= console::Screen::Columns && info.dwSize.Y >= console::Screen::Rows;
        top_ = fits ? std::min(start, info.dwSize.Y - console::Screen::Rows) : 0;
    }
    int screenTop() const { return top_; }

    // The 80x25 cells where the program draws, in the buffer active now.
    std::vector<CHAR_INFO> cells() const {
        using console::Screen;
        std::vector<CHAR_INFO> out(Screen::Cells);
        SMALL_RECT area{0, static_cast<SHORT>(top_), Screen::Columns - 1,
                        static_cast<SHORT>(top_ + Screen::Rows - 1)};
        const HANDLE active = openConsoleHandle(L"CONOUT$");
        ReadConsoleOutputW(active, out.data(), COORD{Screen::Columns, Screen::Rows}, COORD{0, 0},
                           &area);
        CloseHandle(active);
        return out;
    }

    // Each key pressed and let go, in one write to the input queue.
    void type(const std::vector<std::string>& coreKeys) const {
        std::vector<INPUT_RECORD> records;
        for (const std::string& key : coreKeys) {
            INPUT_RECORD press = keyRecord(key);
            records.push_back(press);
            press.Event.KeyEvent.bKeyDown = FALSE;
            records.push_back(press);
        }
        DWORD written = 0;
        WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written);
    }

  private:
    HANDLE in_;
    HANDLE out_;
    int top_ = 0;
};

// The program (a Linux path to the .exe, as ctest gives it, or a Windows
// one), started in `directory` on the console's handles; ended at once if
// it still runs when the test is done.
class Program {
  public:
    Program(const std::string& program, HANDLE in, HANDLE out,
            const std::filesystem::path& directory) {
        std::wstring path =
            std::filesystem::path(std::u8string(program.begin(), program.end())).wstring();
        if (!path.empty() && path[0] == L'/') path = L"Z:" + path;  // a wine path
        std::wstring command = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  directory.wstring().c_str(), &startup, &process_) != 0;
    }
    ~Program() {
        if (!started_) return;
        if (running()) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return started_; }
    bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit status, or nullopt while it still runs after `limit`.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds limit) const {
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

}  // namespace vx::testing
