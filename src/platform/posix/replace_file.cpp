#include "forms/replace_file.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/failure.hpp"

namespace vx::forms {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw console::RuntimeFailure(what + ": " + std::strerror(error));
}

// The temporary file until it has been renamed into place; removed otherwise.
class TemporaryFile {
public:
    TemporaryFile() : fd_(::mkstemp(name_)) {
        if (fd_ < 0) fail("cannot create a file in the current directory", errno);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_) ::unlink(name_);
    }

    void writeAll(std::string_view content, WriteBytes write) {
        while (!content.empty()) {
            const ssize_t written = write(fd_, content.data(), content.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) fail("cannot write the application file", written < 0 ? errno : ENOSPC);
            content.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // mkstemp makes the file private; give it what the file it replaces had,
    // or what a plainly created one gets.
    void setPermissions(std::optional<mode_t> kept) {
        mode_t mode = 0;
        if (kept) {
            mode = *kept;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd_, mode) != 0) fail("cannot set the file's permissions", errno);
    }

    void closeFlushed() {
        if (::fsync(fd_) != 0) fail("cannot flush the application file", errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot close the application file", errno);
    }

    void renameTo(const std::string& name) {
        if (::rename(name_, name.c_str()) != 0) fail("cannot replace " + name, errno);
        renamed_ = true;
    }

private:
    char name_[20] = ".vxri-app-XXXXXX";  // hidden, and beside the target
    int fd_;
    bool renamed_ = false;
};

// An existing file that we could not have opened for writing stays refused,
// even though a rename would get past it; a symbolic link is only a name.
// Returns the permissions of a regular file that is there, which its
// replacement keeps, as it would have had the file been emptied and rewritten.
std::optional<mode_t> checkReplaceable(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        fail("cannot look at " + name, errno);
    }
    if (S_ISDIR(status.st_mode)) fail(name, EISDIR);
    if (S_ISLNK(status.st_mode)) return std::nullopt;
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) fail(name, errno);
    return status.st_mode & 07777;
}

// Once renamed, the file is whole; a failure to record the rename itself on
// disk changes nothing we could report usefully.
void syncCurrentDirectory() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void replaceFile(const std::string& name, std::string_view content, WriteBytes write) {
    if (write == nullptr) write = ::write;
    const std::optional<mode_t> kept = checkReplaceable(name);
    TemporaryFile file;
    file.writeAll(content, write);
    file.setPermissions(kept);
    file.closeFlushed();
    file.renameTo(name);
    syncCurrentDirectory();
}

}  // namespace vx::forms
