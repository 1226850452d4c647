/*
 * Keeps a caller's finished applications from being lost between the program's work directory and
 * the sysop's spool. A file is written and flushed before it gets its final name, that name must
 * be a free one, and the work copy goes only after that. Each door holds a lock on its work
 * directory for as long as it lives; the system drops the lock when the process ends, which tells
 * a later door that the directory is stranded. That door lands the files by the same path, using
 * the notes left inside. Functions report failures through errno, so the order of clean-up calls
 * matters.
 */
#include "platform/posix/door_spool.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "console/failure.hpp"
#include "door/spool_name.hpp"

namespace vx::posix {

namespace {

// The constructor adds eight characters for mkdtemp to fill in, and collectStranded() checks for
// this prefix and that length; change them together.
constexpr std::string_view WorkPrefix = "vexari-door.";
constexpr std::string_view FileSuffix = "-vxri.app";
constexpr const char* OwnerNote = ".owner";
constexpr const char* RecordNote = ".record";
// A work directory without its owner's note is being made this moment,
// unless it is older than this.
constexpr std::chrono::minutes BeingMade{10};

std::string errorText(int error) {
    return std::strerror(error);
}

// Owns one descriptor and closes it once; -1 means it owns none. Moving empties the source, so two
// objects do not close the same number, which might by then belong to another file.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so one is supplied for the callers that
            // print it.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> readAll(int dir, const std::string& name, std::size_t cap) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, and O_NOFOLLOW turns down a symbolic
    // link; the test below then admits regular files only.
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Spares reading a file known to be too big. The count in the loop is still needed, as the
    // file can grow meanwhile.
    if (static_cast<std::size_t>(status.st_size) > cap) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string bytes;
    std::string chunk(65536, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
        if (bytes.size() > cap) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
    return bytes;
}

// The names need not be unique: the callers create them in ways that fail on a name in use, and
// then draw again.
std::string randomLetters(std::size_t n) {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += letters[random() % letters.size()];
    return out;
}

// A new file in `dir` with exactly `bytes`, flushed, under a name that was
// free (`nameFor(n)` for n = 0, 1, ...; never one in use). The name taken,
// or none with errno set.
template <typename NameFor>
std::optional<std::string> placeNew(int dir, std::string_view bytes, mode_t mode, NameFor nameFor,
                                    unsigned tries) {
    // An unnamed file gets its name only whole; where the file system has
    // none, a hidden name that is linked, then dropped.
    Fd file(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // Empty as long as the unnamed file is in use; the later steps choose their way by it.
    std::string hidden;
    if (!file.valid()) {
        // These errors are how a file system or kernel without unnamed files answers. Any other,
        // such as a missing permission, would defeat the hidden name too and is returned.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::nullopt;
        for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
            hidden = ".incoming." + randomLetters(8);
            file = Fd(::openat(dir, hidden.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
            if (!file.valid() && errno != EEXIST) return std::nullopt;
        }
        if (!file.valid()) return std::nullopt;
    }
    const auto dropHidden = [&] {
        if (!hidden.empty()) ::unlinkat(dir, hidden.c_str(), 0);
    };
    // The mode is set on the open file, so the umask takes nothing from it. The flush comes before
    // the link, or a crash could leave the final name on a file without its contents.
    if (!writeAll(file.get(), bytes) || ::fchmod(file.get(), mode) != 0 ||
        ::fsync(file.get()) != 0) {
        // Kept aside because the unlink may change errno, which the caller is going to print.
        const int error = errno;
        dropHidden();
        errno = error;
        return std::nullopt;
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(file.get());
    // A link fails on a name in use where a rename would overwrite it, so two doors landing in the
    // same second cannot destroy each other's file. Only "exists" leads to the next n.
    for (unsigned n = 0; n < tries; ++n) {
        const std::string name = nameFor(n);
        int linked = hidden.empty()
                         ? ::linkat(AT_FDCWD, proc.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW)
                         : ::linkat(dir, hidden.c_str(), dir, name.c_str(), 0);
        // No /proc (a chroot): the way that needs a capability.
        if (linked != 0 && errno == ENOENT && hidden.empty()) {
            linked = ::linkat(file.get(), "", dir, name.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            dropHidden();
            // The new name is on disk before anyone relies on it.
            if (::fsync(dir) != 0) {
                const int error = errno;
                ::unlinkat(dir, name.c_str(), 0);
                errno = error;
                return std::nullopt;
            }
            return name;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno == EEXIST ? EEXIST : errno;
    dropHidden();
    errno = error;
    return std::nullopt;
}

// The finished files in a work directory: the program names them
// ABBR-vxri.app and writes them whole.
std::vector<std::string> finishedFiles(int dir) {
    std::vector<std::string> names;
    // closedir also closes the descriptor it was given, so the listing gets a copy and the caller
    // keeps its own. Both share one read position, hence the rewind before reading.
    const int copy = ::dup(dir);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() < FileSuffix.size() || !name.ends_with(FileSuffix)) continue;
        struct stat status {};
        // Looks at the entry itself and not through a link; links and directories with a fitting
        // name are passed over.
        if (::fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Empties a flat directory. A subdirectory makes unlinkat fail and the result false, but the
// remaining names are still tried. The names are collected first, so nothing is deleted while the
// listing is being read.
bool removeTree(int dir) {
    bool all = true;
    const int copy = ::dup(dir);
    if (copy < 0) return false;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return false;
    }
    ::rewinddir(listing);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        if (::unlinkat(dir, name.c_str(), 0) != 0) all = false;
    }
    return all;
}

// Either path is set, or why says what stood in the way.
struct PlaceResult {
    std::optional<std::string> path;
    std::string why;
};

// One finished file into one place.
PlaceResult placeInto(const std::string& place, std::string_view bytes, mode_t mode,
                      const std::string& stem) {
    Fd dir(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return {std::nullopt, place + ": " + errorText(errno)};
    // Tries the names for n from 0 to 999. Running out of them shows as EEXIST, which is reported
    // as "no free name".
    const auto name = placeNew(
        dir.get(), bytes, mode, [&stem](unsigned n) { return door::spoolFileName(stem, n); }, 1000);
    if (!name) {
        return {std::nullopt,
                place + ": " + (errno == EEXIST ? std::string("no free name") : errorText(errno))};
    }
    return {place + "/" + *name, {}};
}

// The record takes the landed file's full name with .caller added, so it follows a name that had
// to be numbered. It gets one try, and a failure is only logged: the application itself has
// already landed.
void placeRecord(const std::string& app, std::string_view record, door::LogSink& log) {
    const auto slash = app.find_last_of('/');
    Fd dir(::open(app.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name = app.substr(slash + 1) + ".caller";
    if (!dir.valid() ||
        !placeNew(
            dir.get(), record, 0660, [&name](unsigned) { return std::string(name); }, 1)) {
        log.line("could not write the caller's record beside " + app + ": " + errorText(errno));
    }
}

// One file of the work directory, landed; false when it is kept nowhere.
bool landOne(int work, const std::string& workPath, const std::string& file,
             const SpoolPlaces& places, const Landing& landing, door::LogSink& log,
             std::vector<std::string>& landed) {
    // The cap is 64 MiB (67108864 bytes). A larger file is reported as unreadable and stays in the
    // work directory.
    const auto bytes = readAll(work, file, std::size_t{64} << 20);
    if (!bytes) {
        log.line("cannot read " + workPath + "/" + file + ": " + errorText(errno));
        return false;
    }
    struct stat status {};
    // Carries over the permission bits the program's file had, without set-id or sticky bits; if
    // they cannot be read, owner and group get read and write.
    const mode_t mode = ::fstatat(work, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                            ? (status.st_mode & 0777)
                            : 0660;
    // Cuts off the suffix that finishedFiles() made sure of: "ab-vxri.app" gives "ab".
    const std::string abbreviation = file.substr(0, file.size() - FileSuffix.size());
    const std::string stem = door::spoolStamp(landing.time) + "-" + landing.node + "-" +
                             door::spoolNamePart(abbreviation);
    const std::string failed = places.spool + "/failed";
    std::string reasons;
    // Tried in this order until one takes the file: the spool, its failed directory, then the keep
    // directory if one is set. The pointers, not the texts, tell the places apart below.
    for (const std::string* place : {&places.spool, &failed, &places.keep}) {
        if (place->empty()) continue;
        // An existing directory makes this fail harmlessly; if it cannot be made, placeInto()
        // gives the reason.
        if (place == &failed) ::mkdir(failed.c_str(), 02770);
        const PlaceResult result = placeInto(*place, *bytes, mode, stem);
        if (!result.path) {
            reasons += (reasons.empty() ? "" : "; ") + result.why;
            continue;
        }
        // Only once the new name is durable does the work copy go.
        ::unlinkat(work, file.c_str(), 0);
        ::fsync(work);
        if (place == &places.spool) {
            if (!reasons.empty()) log.line("the spool took " + *result.path + " after: " + reasons);
        } else {
            log.line("could not spool the application (" + reasons + "); it is kept as " +
                     *result.path);
        }
        if (!landing.record.empty()) placeRecord(*result.path, landing.record, log);
        // Lists the file wherever it landed, so the caller can notify the sysop with the true
        // path.
        landed.push_back(*result.path);
        return true;
    }
    log.line("could not keep the application anywhere (" + reasons + "); it stays in " + workPath);
    return false;
}

// The node a gone door had, from its note.
std::string ownerNode(int dir) {
    const auto note = readAll(dir, OwnerNote, 256);
    if (!note) return "none";
    std::string node = note->substr(0, note->find('\n'));
    return node.empty() ? "none" : node;
}

}  // namespace

WorkDirectory::WorkDirectory(const std::string& base) {
    // mkdtemp writes the chosen letters into this very string, which then is the directory's path.
    std::string made = base + "/" + std::string(WorkPrefix) + "XXXXXXXX";
    if (::mkdtemp(made.data()) == nullptr) {
        throw console::RuntimeFailure("cannot make a working directory in " + base + ": " +
                                      errorText(errno));
    }
    path_ = made;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Another door may hold it a moment, while it looks whether it is ours.
    bool locked = false;
    // Up to 50 tries 20 ms apart, about a second in all. The lock belongs to the open descriptor
    // and lasts until that is closed or the process ends.
    for (int attempt = 0; fd_ >= 0 && attempt < 50 && !locked; ++attempt) {
        locked = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        if (!locked) ::usleep(20'000);
    }
    if (!locked) {
        const std::string why = errorText(errno);
        if (fd_ >= 0) ::close(fd_);
        ::rmdir(path_.c_str());
        throw console::RuntimeFailure("cannot lock the working directory " + path_ + ": " + why);
    }
}

// Gives up the lock but leaves the directory on disk; deleting it is the separate step remove(),
// so files that could not be landed survive.
WorkDirectory::~WorkDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

void WorkDirectory::writeNote(const char* name, std::string_view content) {
    // Created for the owner alone, and an older note of the same name is overwritten.
    Fd file(::openat(fd_, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() || !writeAll(file.get(), content)) {
        throw console::RuntimeFailure("cannot write " + path_ + "/" + name + ": " +
                                      errorText(errno));
    }
}

forms::Replacement WorkDirectory::replaceFile(const std::string& name, std::string_view content) {
    // The program names the file; here it is only ever a name in this
    // directory, never a path.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return forms::Replacement::refused("cannot create " + name + ": not a file name");
    }
    // The umask can be read only by setting it, so it is zero for a moment and put back at once.
    // No other thread should be creating files meanwhile. With the door's 007 the file gets mode
    // 0660.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The hidden name does not end in the suffix of finished files, so a door that dies before the
    // rename leaves nothing that would be landed as an application.
    const auto hidden = placeNew(
        fd_, content, 0666 & ~mask, [](unsigned) { return ".vxri-app-" + randomLetters(8); }, 100);
    if (!hidden) {
        return forms::Replacement::refused("cannot write " + name + ": " + errorText(errno));
    }
    // The rename swaps the file in one step: a reader finds either the old contents or the new,
    // not a mixture.
    if (::renameat(fd_, hidden->c_str(), fd_, name.c_str()) != 0) {
        const std::string why = errorText(errno);
        ::unlinkat(fd_, hidden->c_str(), 0);
        return forms::Replacement::refused("cannot replace " + name + ": " + why);
    }
    ::fsync(fd_);
    return forms::Replacement::done();
}

bool WorkDirectory::remove() {
    // Emptied through the descriptor first, because rmdir takes only an empty directory.
    if (!removeTree(fd_)) return false;
    return ::rmdir(path_.c_str()) == 0;
}

bool landAll(int work, const std::string& workPath, const SpoolPlaces& places,
             const Landing& landing, door::LogSink& log, std::vector<std::string>& landed) {
    bool all = true;
    for (const std::string& file : finishedFiles(work)) {
        // landOne() stands on the left so that it runs for each file even after an earlier one
        // failed. With no files the result is true.
        all = landOne(work, workPath, file, places, landing, log, landed) && all;
    }
    return all;
}

// Run by each new door before it makes a directory of its own. Whatever cannot be collected now is
// skipped and left for the next one; failures here do not stop the call.
void collectStranded(const std::string& base, const SpoolPlaces& places, door::LogSink& log,
                     std::vector<std::string>& landed) {
    Fd baseDir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseDir.valid()) return;
    // The names are gathered before any work is done, since the loop below removes entries from
    // the directory it would otherwise still be listing.
    std::vector<std::string> candidates;
    {
        const int copy = ::dup(baseDir.get());
        DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (listing == nullptr) {
            if (copy >= 0) ::close(copy);
            return;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(WorkPrefix) && name.size() == WorkPrefix.size() + 8) {
                candidates.emplace_back(name);
            }
        }
        ::closedir(listing);
    }
    for (const std::string& name : candidates) {
        Fd dir(
            ::openat(baseDir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir.valid()) continue;
        struct stat status {};
        // Other users' directories are left alone.
        if (::fstat(dir.get(), &status) != 0 || status.st_uid != ::geteuid()) continue;
        // Held: its door is alive, whatever became of its parent.
        if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat note {};
        const bool owned = ::fstatat(dir.get(), OwnerNote, &note, AT_SYMLINK_NOFOLLOW) == 0;
        const auto age = std::chrono::system_clock::now() -
                         std::chrono::system_clock::from_time_t(status.st_mtime);
        // Covers the moment between mkdtemp and the owner's note, when the lock may not be taken
        // yet. Without a note, a directory changed 3 minutes ago is skipped and one changed 11
        // minutes ago is collected.
        if (!owned && age < BeingMade) continue;
        std::string path = base;
        path += "/";
        path += name;
        const std::vector<std::string> files = finishedFiles(dir.get());
        log.line("collecting " + std::to_string(files.size()) +
                 " application(s) left by a door that is gone, in " + path);
        // A missing or oversized record becomes an empty one, and the application is landed
        // without a .caller file.
        const auto record = readAll(dir.get(), RecordNote, 4096);
        // The node is the gone door's, but the time is that of the collecting.
        const Landing landing{
            ownerNode(dir.get()), record.value_or(""),
            std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())};
        // Something could not be kept, so the directory and its notes stay for a later try.
        if (!landAll(dir.get(), path, places, landing, log, landed)) continue;
        // The lock is still held through dir here, so no second door can collect the same
        // directory meanwhile.
        if (!removeTree(dir.get()) || ::unlinkat(baseDir.get(), name.c_str(), AT_REMOVEDIR) != 0) {
            log.line("could not remove " + path + ": " + errorText(errno));
        }
    }
}

}  // namespace vx::posix
