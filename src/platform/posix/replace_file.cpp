#include "platform/posix/replace_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace vx::posix {
namespace {

// Why a replacement is refused; thrown inside this file only, and handed to
// the caller as a Replacement.
struct Refusal {
    std::string reason;
};

[[noreturn]] void refuse(std::string reason) {
    throw Refusal{std::move(reason)};
}

[[noreturn]] void fail(const std::string& what, int error) {
    refuse(what + ": " + std::strerror(error));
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

// How far a write got before it failed, and why it failed (0: it did not).
struct Written {
    std::size_t count = 0;
    int error = 0;
};

Written writeFromStart(int fd, std::string_view content, WriteBytes write) {
    Written done;
    while (done.count < content.size()) {
        const std::string_view rest = content.substr(done.count);
        const ssize_t written = write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            done.error = written < 0 ? errno : ENOSPC;
            break;
        }
        done.count += static_cast<std::size_t>(written);
    }
    return done;
}

// Bytes the file held at the start, read before they are overwritten.
std::string readFromStart(int fd, std::size_t count, const std::string& name) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot read " + name + " to keep its content", errno);
        if (got == 0) break;  // shorter than it was a moment ago
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Puts the old bytes back over the `overwritten` ones and the old length
// back; true when all of it went. Bytes that were written once fit again, so
// a full disk or a size limit does not stop this.
bool putBack(int fd, std::string_view saved, std::size_t overwritten, off_t oldSize) {
    std::string_view rest = saved.substr(0, std::min(overwritten, saved.size()));
    off_t offset = 0;
    while (!rest.empty()) {
        const ssize_t written = ::pwrite(fd, rest.data(), rest.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return ::ftruncate(fd, oldSize) == 0 && ::fsync(fd) == 0;
}

// The directory takes no new file but the file itself may be written, so it
// is rewritten where it stands: the new content goes over the old from the
// start, and the old tail is cut off only once all of it is written and
// flushed. Until then a failure puts the saved old bytes back, so the file
// ends as it was. A kill halfway cannot be undone: the file then holds the
// new content's start over the old. The file keeps its permissions and owner.
void rewriteInPlace(const std::string& name, std::string_view content, WriteBytes write) {
    // Whatever took the name since we looked: a link is not followed, a FIFO
    // does not hang the open, and only a regular file is touched. Read access
    // is needed to keep the old bytes.
    Descriptor file(::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) fail("cannot rewrite " + name + " in place", errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) fail("cannot look at " + name, errno);
    if (!S_ISREG(status.st_mode)) refuse(name + " is not a plain file");
    const off_t oldSize = status.st_size;
    const std::string saved = readFromStart(
        file.get(), std::min(content.size(), static_cast<std::size_t>(oldSize)), name);

    const Written done = writeFromStart(file.get(), content, write);
    int error = done.error;
    const char* what = "cannot write ";
    if (error == 0 && ::fsync(file.get()) != 0) {
        error = errno;
        what = "cannot flush ";
    }
    if (error == 0 && static_cast<off_t>(content.size()) < oldSize &&
        ::ftruncate(file.get(), static_cast<off_t>(content.size())) != 0) {
        error = errno;
        what = "cannot shorten ";
    }
    if (error != 0) {
        const bool restored = putBack(file.get(), saved, done.count, oldSize);
        refuse(
            what + name + ": " + std::strerror(error) +
            (restored ? "; its old content is kept" : "; its old content could not be put back"));
    }
    // The new content is complete and flushed; what is left only records the
    // shorter length.
    ::fsync(file.get());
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

CurrentDirectory::CurrentDirectory(Staging staging, WriteBytes write)
    : staging_(staging), write_(write == nullptr ? ::write : write) {}

// A write past the file-size limit raises SIGXFSZ, which would end the run
// before the error line; while the file is written it is ignored, so the
// write fails with EFBIG and the refusal says so.
class FileSizeSignalIgnored {
  public:
    FileSizeSignalIgnored() noexcept {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (saved_) ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

  private:
    struct sigaction previous_ {};
    bool saved_ = false;
};

forms::Replacement CurrentDirectory::replaceFile(const std::string& name,
                                                 std::string_view content) {
    const FileSizeSignalIgnored fileSizeSignal;
    try {
        const Target target = inspect(name);
        StageResult result{Staged::Unsupported};
        if (staging_ == Staging::Unnamed)
            result = replaceThroughUnnamed(name, content, target, write_);
        if (result.how == Staged::Unsupported)
            result = replaceThroughNamed(name, content, target, write_);
        if (result.how == Staged::Refused) {
            // Only an existing regular file can be written without a new name.
            if (!target.regular) fail("cannot create " + name, result.error);
            rewriteInPlace(name, content, write_);
            return forms::Replacement::done();
        }
        syncCurrentDirectory();
        return forms::Replacement::done();
    } catch (const Refusal& refusal) {
        return forms::Replacement::refused(refusal.reason);
    }
}

}  // namespace vx::posix
