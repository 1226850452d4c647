// A second process that holds a file open, shared with no one, for a while:
// hold_file.exe, as a virus scanner or a sync client holds a fresh file.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vx::testing {

class FileHolder {
  public:
    // Starts `program` (hold_file.exe) on `path` for `ms` milliseconds and
    // waits until it has the file. Ended at once when the test is done.
    FileHolder(const std::filesystem::path& program, const std::filesystem::path& path, int ms) {
        std::wstring command =
            L"\"" + program.wstring() + L"\" \"" + path.wstring() + L"\" " + std::to_wstring(ms);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE write = nullptr;
        if (CreatePipe(&read_, &write, &inherit, 0) == 0) return;
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
        startup.hStdError = write;
        startup.hStdInput = nullptr;
        // Started outside the file's directory, which it would otherwise
        // keep from being removed.
        const std::wstring outside = std::filesystem::temp_directory_path().wstring();
        const bool started =
            CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, outside.c_str(), &startup, &process_) != 0;
        CloseHandle(write);
        if (!started) return;
        CloseHandle(process_.hThread);
        // Its word that it has the file; an end of the pipe if it could not.
        char said[8] = {};
        DWORD got = 0;
        held_ = ReadFile(read_, said, sizeof said, &got, nullptr) != 0 &&
                std::string_view(said, got).starts_with("held");
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder() {
        letGo();
        if (process_.hProcess != nullptr) CloseHandle(process_.hProcess);
        if (read_ != nullptr) CloseHandle(read_);
    }

    // Lets go of the file now.
    void letGo() const {
        if (process_.hProcess == nullptr) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, INFINITE);
    }

    bool held() const { return held_; }
    // Whether it has let go by itself.
    bool done() const {
        return process_.hProcess != nullptr &&
               WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
    }

  private:
    HANDLE read_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool held_ = false;
};

}  // namespace vx::testing
