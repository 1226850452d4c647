#include "platform/posix/door_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vx::posix {

namespace {

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool trustedOwner(uid_t owner, uid_t door) {
    return owner == 0 || owner == door;
}

// A directory lets others replace what is in it when others may write it
// and it is not sticky, or when someone else owns it.
std::optional<std::string> directoryRefusal(const std::string& directory, uid_t door) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
        return "cannot look at its directory " + directory + ": " + std::strerror(errno);
    }
    if (!trustedOwner(status.st_uid, door)) {
        return "its directory " + directory + " belongs to user " + std::to_string(status.st_uid);
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
        return "others may replace it: its directory " + directory + " is writable by " +
               ((status.st_mode & S_IWOTH) != 0 ? "anyone" : "its group");
    }
    return std::nullopt;
}

}  // namespace

FileRead readRegularFile(const std::string& path, std::size_t cap) {
    FileRead out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.error = std::strerror(errno);
        return out;
    }
    struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } const closing{fd};
    if (::fstat(fd, &out.status) != 0) {
        out.error = std::strerror(errno);
        return out;
    }
    if (!S_ISREG(out.status.st_mode)) {
        out.error = "not a regular file";
        return out;
    }
    // One byte more than allowed tells a file that is too large.
    std::string bytes(cap + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = std::strerror(errno);
            return out;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > cap) {
        out.error = "larger than " + std::to_string(cap / 1024) + " KiB";
        return out;
    }
    bytes.resize(done);
    out.bytes = std::move(bytes);
    return out;
}

std::optional<std::string> settingsWritableByOthers(const std::string& path, const FileRead& read,
                                                    uid_t door) {
    const struct stat& file = read.status;
    if (!trustedOwner(file.st_uid, door)) {
        return "it belongs to user " + std::to_string(file.st_uid) + ", not to root or the door's";
    }
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::string("it is writable by ") +
               ((file.st_mode & S_IWOTH) != 0 ? "anyone" : "its group");
    }
    if (auto refusal = directoryRefusal(parentOf(path), door)) return refusal;
    // The file a link leads to may stand somewhere else.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (real) {
        if (auto refusal = directoryRefusal(parentOf(real.get()), door)) return refusal;
    }
    return std::nullopt;
}

}  // namespace vx::posix
