#include "platform/posix/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "console/failure.hpp"

namespace vx::posix {
namespace {

using forms::WriteBytes;

[[noreturn]] void fail(const std::string& what, int error) {
    throw console::RuntimeFailure(what + ": " + std::strerror(error));
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Some file systems report a failed write only here.
    void closeChecked() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot close the application file", errno);
    }

  private:
    int fd_;
};

// A temporary file's name, removed again unless the file took its final name.
class TemporaryName {
  public:
    explicit TemporaryName(std::string name) : name_(std::move(name)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    const char* c_str() const { return name_.c_str(); }
    void release() { name_.clear(); }

  private:
    std::string name_;
};

// What stands at the name before we write.
struct Target {
    bool exists = false;  // anything, a symbolic link included
    bool regular = false;
    std::optional<mode_t> kept;  // the permissions the replacement keeps
};

// An existing file that we could not have opened for writing stays refused,
// even though a rename would get past it; a symbolic link is only a name.
Target inspect(const std::string& name) {
    struct stat status {};
    Target target;
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return target;
        fail("cannot look at " + name, errno);
    }
    if (S_ISDIR(status.st_mode)) fail(name, EISDIR);
    target.exists = true;
    if (S_ISLNK(status.st_mode)) return target;
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) fail(name, errno);
    target.regular = S_ISREG(status.st_mode);
    target.kept = status.st_mode & 07777;
    return target;
}

void writeAll(int fd, std::string_view content, WriteBytes write) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail("cannot write the application file", written < 0 ? errno : ENOSPC);
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A temporary file starts private; give it what the file it replaces had, or
// what a plainly created one gets.
void setPermissions(int fd, const Target& target) {
    mode_t mode = 0;
    if (target.kept) {
        mode = *target.kept;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail("cannot set the file's permissions", errno);
}

void flush(int fd) {
    if (::fsync(fd) != 0) fail("cannot flush the application file", errno);
}

// How a staged replacement ended, when it did not throw.
enum class Staged {
    Replaced,
    Unsupported,  // the unnamed way is not open here; the named way is
    Refused,      // the directory takes no new name
};
struct StageResult {
    Staged how;
    int error = 0;
};

bool isRefusal(int error) {
    return error == EACCES || error == EPERM;
}

StageResult renameInto(TemporaryName& temporary, const std::string& name) {
    if (::rename(temporary.c_str(), name.c_str()) != 0) {
        const int error = errno;
        // A sticky directory lets us create our own file but not replace
        // someone else's.
        if (isRefusal(error)) return {Staged::Refused, error};
        fail("cannot replace " + name, error);
    }
    temporary.release();
    return {Staged::Replaced};
}

// A hidden name beside the target that nothing else uses.
std::string temporaryName() {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string name = ".vxri-app-";
    for (int i = 0; i < 6; ++i) name += letters[random() % letters.size()];
    return name;
}

// Gives the unnamed file open at `fd` the name `path`; 0 or the errno. Through
// /proc any user may; AT_EMPTY_PATH needs a capability but no /proc.
int linkUnnamed(int fd, const std::string& path) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// The content goes into a file without a name, which the kernel drops if we
// die before it is complete: a kill during the write or the flush leaves
// nothing behind. A name that is free is then taken in one step (linkat never
// replaces anything). A name in use cannot be taken by linkat, so the file is
// linked to a hidden temporary name and renamed over it: only a kill between
// those two calls can still leave a ".vxri-app-*" file.
StageResult replaceThroughUnnamed(const std::string& name, std::string_view content,
                                  const Target& target, WriteBytes write) {
    Descriptor file(::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.valid()) {
        const int error = errno;
        // Old kernels read O_TMPFILE as O_DIRECTORY; some file systems lack it.
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) return {Staged::Unsupported};
        if (isRefusal(error)) return {Staged::Refused, error};
        fail("cannot create a file in the current directory", error);
    }
    writeAll(file.get(), content, write);
    setPermissions(file.get(), target);
    flush(file.get());

    if (!target.exists) {
        const int error = linkUnnamed(file.get(), name);
        if (error == 0) return {Staged::Replaced};
        // Any other failure to name it: the named way says what is wrong.
        if (error != EEXIST) return {Staged::Unsupported};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = temporaryName();
        const int error = linkUnnamed(file.get(), hidden);
        if (error == EEXIST) continue;
        if (error != 0) return {Staged::Unsupported};
        TemporaryName temporary(std::move(hidden));
        return renameInto(temporary, name);
    }
    return {Staged::Unsupported};
}

// Where the file system has no unnamed files: a hidden file beside the target,
// renamed over it once complete. A kill before the rename leaves it behind.
StageResult replaceThroughNamed(const std::string& name, std::string_view content,
                                const Target& target, WriteBytes write) {
    char hidden[] = ".vxri-app-XXXXXX";
    Descriptor file(::mkstemp(hidden));
    if (!file.valid()) {
        const int error = errno;
        if (isRefusal(error)) return {Staged::Refused, error};
        fail("cannot create a file in the current directory", error);
    }
    TemporaryName temporary(hidden);
    writeAll(file.get(), content, write);
    setPermissions(file.get(), target);
    flush(file.get());
    file.closeChecked();
    return renameInto(temporary, name);
}

// The directory takes no new file but the file itself may be written, so it
// is emptied and rewritten, as a plain rewrite would have done. This cannot be
// atomic: a failure or a kill during the write leaves the file holding only
// what was written by then. The file keeps its permissions and owner.
void rewriteInPlace(const std::string& name, std::string_view content, WriteBytes write) {
    // Whatever took the name since we looked: a link is not followed, a FIFO
    // does not hang the open, and only a regular file is emptied.
    Descriptor file(::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) fail("cannot write " + name, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) fail("cannot look at " + name, errno);
    if (!S_ISREG(status.st_mode)) throw console::RuntimeFailure(name + " is not a plain file");
    if (::ftruncate(file.get(), 0) != 0) fail("cannot empty " + name, errno);
    writeAll(file.get(), content, write);
    flush(file.get());
    file.closeChecked();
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

void replaceFile(const std::string& name, std::string_view content, WriteBytes write,
                 Staging staging) {
    if (write == nullptr) write = ::write;
    const Target target = inspect(name);
    StageResult result{Staged::Unsupported};
    if (staging == Staging::Unnamed) result = replaceThroughUnnamed(name, content, target, write);
    if (result.how == Staged::Unsupported)
        result = replaceThroughNamed(name, content, target, write);
    if (result.how == Staged::Refused) {
        // Only an existing regular file can be written without a new name.
        if (!target.regular) fail("cannot create " + name, result.error);
        rewriteInPlace(name, content, write);
        return;
    }
    syncCurrentDirectory();
}

}  // namespace vx::posix

namespace vx::forms {

void replaceFile(const std::string& name, std::string_view content, WriteBytes write) {
    posix::replaceFile(name, content, write, posix::Staging::Unnamed);
}

}  // namespace vx::forms
