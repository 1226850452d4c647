#include "platform/windows/replace_file.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/windows/file_name.hpp"
#include "platform/windows/utf16.hpp"

namespace vx::windows {
namespace {

using std::chrono::milliseconds;

// Why a replacement is refused; thrown inside this file only, and handed to
// the caller as a Replacement.
struct Refusal {
    std::string reason;
};

[[noreturn]] void refuse(std::string reason) {
    throw Refusal{std::move(reason)};
}

[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError()) {
    refuse(what + " (Windows error " + std::to_string(error) + ")");
}

std::wstring wideName(const std::string& name) {
    if (const auto why = refusedFileName(name)) {
        refuse("cannot name a file " + name + ": " + std::string(*why));
    }
    const auto wide = toUtf16(name);
    if (!wide) refuse("the file name is no valid UTF-8");
    return *wide;
}

// A number in decimal, without std::to_wstring, which would link in a whole
// wide printf.
std::wstring decimal(unsigned long long n) {
    std::wstring digits;
    do {
        digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}

DWORD writeToHandle(HANDLE file, const void* bytes, DWORD count, DWORD& written) {
    return WriteFile(file, bytes, count, &written, nullptr) != 0 ? 0 : GetLastError();
}

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// What stands at the name before we write.
struct Target {
    bool exists = false;
    DWORD attributes = 0;
};

// An existing file that we could not have opened for writing stays refused,
// even though the move would get past a read-only one.
Target inspect(const std::wstring& name, const std::string& shownName) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        fail("cannot look at " + shownName, error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        fail(shownName + " is a directory", ERROR_ACCESS_DENIED);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        fail(shownName + " is read-only", ERROR_ACCESS_DENIED);
    return {true, attributes};
}

// Another program has the target open in a way that stops the move for now.
bool heldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// The temporary file until it has been moved into place; removed otherwise.
class TemporaryFile {
  public:
    explicit TemporaryFile(DWORD attributes) {
        // Beside the target, so the move is a rename on the same volume.
        const std::wstring stem = L".vxri-app-" + decimal(GetCurrentProcessId()) + L"-";
        for (unsigned attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
            name_ = stem + decimal(GetTickCount64() % 100000 + attempt);
            handle_ = CreateFileW(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes,
                                  nullptr);
            if (handle_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (handle_ == INVALID_HANDLE_VALUE) fail("cannot create a file in the current directory");
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        close();
        if (!moved_) DeleteFileW(name_.c_str());
    }

    const std::wstring& name() const { return name_; }

    void writeAll(std::string_view content, WriteBytes write) {
        while (!content.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 30));
            const DWORD error = write(handle_, content.data(), chunk, written);
            if (error != 0) fail("cannot write the application file", error);
            if (written == 0) fail("cannot write the application file", ERROR_DISK_FULL);
            content.remove_prefix(std::min<std::size_t>(written, content.size()));
        }
    }

    void closeFlushed() {
        if (FlushFileBuffers(handle_) == 0) fail("cannot flush the application file");
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (CloseHandle(handle) == 0) fail("cannot close the application file");
    }

    // 0, or the error of the move's one try.
    DWORD tryMoveTo(const std::wstring& name) {
        if (MoveFileExW(name_.c_str(), name.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            return GetLastError();
        }
        moved_ = true;
        return 0;
    }

  private:
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

    std::wstring name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool moved_ = false;
};

// Another program has the file open without letting others delete it: an
// open for deletion is a sharing violation.
bool knownToBeHeld(const std::wstring& name, DWORD moveError) {
    if (moveError == ERROR_SHARING_VIOLATION || moveError == ERROR_LOCK_VIOLATION) return true;
    const HANDLE probe =
        CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Moves the complete file into place. A target that another program holds
// is waited for; one that became read-only or a directory meanwhile is not.
void moveIntoPlace(TemporaryFile& file, const std::wstring& name, const std::string& shownName,
                   const Target& target, const HeldTargetWait& wait) {
    milliseconds pause{10};
    milliseconds waited{0};
    for (;;) {
        const DWORD error = file.tryMoveTo(name);
        if (error == 0) return;
        if (!target.exists || !heldByAnother(error)) fail("cannot replace " + shownName, error);
        if (error == ERROR_ACCESS_DENIED) inspect(name, shownName);
        const bool held = knownToBeHeld(name, error);
        if (!held && waited >= wait.limit) fail("cannot replace " + shownName, error);
        if (held && waited >= wait.quiet && wait.held) wait.held(shownName);
        const milliseconds next = held ? pause : std::min(pause, wait.limit - waited);
        if (wait.sleep) {
            wait.sleep(next);
        } else {
            Sleep(static_cast<DWORD>(next.count()));
        }
        waited += next;
        pause = std::min(pause * 2, milliseconds{500});
    }
}

// The name as the directory spells it, or "" when it cannot say.
std::wstring spelledOnDisk(const std::wstring& name) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    FindClose(search);
    return found.cFileName;
}

// A move over "ab-vxri.app" may keep that spelling for "AB-vxri.app": the
// file is then renamed to the name as given. The content is in place
// already, so a failure here changes nothing that matters and is let be.
void keepSpelling(const std::wstring& name, const std::wstring& temporaryName) {
    const std::wstring onDisk = spelledOnDisk(name);
    if (onDisk.empty() || onDisk == name) return;
    if (MoveFileExW(onDisk.c_str(), name.c_str(), 0) != 0 && spelledOnDisk(name) == name) return;
    // Some file systems take a rename that changes only the case as one that
    // changes nothing; by way of another name it holds.
    if (MoveFileExW(onDisk.c_str(), temporaryName.c_str(), 0) == 0) return;
    if (MoveFileExW(temporaryName.c_str(), name.c_str(), 0) == 0) {
        MoveFileExW(temporaryName.c_str(), onDisk.c_str(), 0);
    }
}

}  // namespace

std::optional<std::string> unusableCurrentFolder() {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    std::wstring windows(MAX_PATH + 1, L'\0');
    windows.resize(GetWindowsDirectoryW(windows.data(), static_cast<DWORD>(windows.size())));
    std::wstring system(MAX_PATH + 1, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), static_cast<DWORD>(system.size())));
    if (folder.empty()) {
        return "cannot tell the current folder (Windows error " + std::to_string(GetLastError()) +
               ")";
    }
    const std::string shown = toUtf8(folder);
    const auto same = [&folder](const std::wstring& other) {
        return !other.empty() &&
               CompareStringOrdinal(folder.data(), static_cast<int>(folder.size()), other.data(),
                                    static_cast<int>(other.size()), TRUE) == CSTR_EQUAL;
    };
    if (same(windows) || same(system)) {
        return "the current folder is the Windows folder, " + shown +
               ", or one whose path is too long; start vexari-apply in a folder of your own with "
               "a shorter path";
    }
    // A file made and gone again, as the file store makes its temporary one.
    const std::wstring probe = L".vxri-probe-" + decimal(GetCurrentProcessId());
    const HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        return "cannot write in the current folder " + shown + " (Windows error " +
               std::to_string(GetLastError()) + ")";
    }
    CloseHandle(made);
    return std::nullopt;
}

CurrentDirectory::CurrentDirectory(WriteBytes write, HeldTargetWait wait)
    : write_(write == nullptr ? writeToHandle : write), wait_(std::move(wait)) {}

forms::Replacement CurrentDirectory::replaceFile(const std::string& name,
                                                 std::string_view content) {
    try {
        const std::wstring wide = wideName(name);
        const Target target = inspect(wide, name);
        const DWORD kept = target.attributes & KeptAttributes;
        TemporaryFile file(kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
        file.writeAll(content, write_);
        file.closeFlushed();
        moveIntoPlace(file, wide, name, target, wait_);
        keepSpelling(wide, file.name());
        return forms::Replacement::done();
    } catch (const Refusal& refusal) {
        return forms::Replacement::refused(refusal.reason);
    }
}

}  // namespace vx::windows
