#include "forms/replace_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/failure.hpp"
#include "platform/windows/file_name.hpp"
#include "platform/windows/utf16.hpp"

namespace vx::forms {
namespace {

[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError()) {
    throw console::RuntimeFailure(what + " (Windows error " + std::to_string(error) + ")");
}

std::wstring wideName(const std::string& name) {
    if (const auto why = windows::refusedFileName(name)) {
        throw console::RuntimeFailure("cannot name a file " + name + ": " + std::string(*why));
    }
    const auto wide = windows::toUtf16(name);
    if (!wide) throw console::RuntimeFailure("the file name is no valid UTF-8");
    return *wide;
}

// The default writer: all that fits in one WriteFile.
ssize_t writeToHandle(int fd, const void* bytes, std::size_t count) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
    if (WriteFile(handle, bytes, chunk, &written, nullptr) == 0) {
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return static_cast<ssize_t>(written);
}

// The temporary file until it has been moved into place; removed otherwise.
class TemporaryFile {
  public:
    TemporaryFile() {
        // Beside the target, so the move is a rename on the same volume.
        const std::wstring stem = L".vxri-app-" + std::to_wstring(GetCurrentProcessId()) + L"-";
        for (unsigned attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
            name_ = stem + std::to_wstring(GetTickCount64() % 100000 + attempt);
            handle_ = CreateFileW(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (handle_ == INVALID_HANDLE_VALUE) fail("cannot create a file in the current directory");
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle_), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            DeleteFileW(name_.c_str());
            throw console::RuntimeFailure("cannot use the temporary file");
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) _close(fd_);
        if (!moved_) DeleteFileW(name_.c_str());
    }

    void writeAll(std::string_view content, WriteBytes write) {
        while (!content.empty()) {
            const ssize_t written = write(fd_, content.data(), content.size());
            if (written <= 0) {
                throw console::RuntimeFailure(std::string("cannot write the application file: ") +
                                              std::strerror(written < 0 ? errno : ENOSPC));
            }
            content.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void closeFlushed() {
        if (FlushFileBuffers(handle_) == 0) fail("cannot flush the application file");
        const int fd = fd_;
        fd_ = -1;
        if (_close(fd) != 0) throw console::RuntimeFailure("cannot close the application file");
    }

    void moveTo(const std::wstring& name, const std::string& shownName) {
        if (MoveFileExW(name_.c_str(), name.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            fail("cannot replace " + shownName);
        }
        moved_ = true;
    }

  private:
    std::wstring name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    int fd_ = -1;
    bool moved_ = false;
};

// An existing file that we could not have opened for writing stays refused,
// even though the move would get past a read-only one.
void checkReplaceable(const std::wstring& name, const std::string& shownName) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return;
        fail("cannot look at " + shownName, error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        fail(shownName + " is a directory", ERROR_ACCESS_DENIED);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        fail(shownName + " is read-only", ERROR_ACCESS_DENIED);
}

}  // namespace

void replaceFile(const std::string& name, std::string_view content, WriteBytes write) {
    if (write == nullptr) write = writeToHandle;
    const std::wstring wide = wideName(name);
    checkReplaceable(wide, name);
    TemporaryFile file;
    file.writeAll(content, write);
    file.closeFlushed();
    file.moveTo(wide, name);
}

}  // namespace vx::forms
