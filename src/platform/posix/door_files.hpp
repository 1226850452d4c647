// The door's reading of the files a board and a sysop give it: regular files
// only, read to a cap, so that a FIFO, a device or a huge file is refused at
// once instead of holding the door; and the settings file only when no one
// but its owner and root could have written it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace vx::posix {

struct FileRead {
    std::optional<std::string> bytes;  // none: not read, `error` says why
    std::string error;
    struct stat status {};
};

// Follows a symbolic link; the file itself must be a regular file of at most
// `cap` bytes. The open does not wait for a FIFO's writer.
FileRead readRegularFile(const std::string& path, std::size_t cap);

// Why the settings file that was read (its status in `read`) may have been
// written by someone else than its owner or root, with the directories that
// hold it (the one of the name given and the one of the file it leads to);
// none when it is the sysop's alone. `door` is the door's own user.
std::optional<std::string> settingsWritableByOthers(const std::string& path, const FileRead& read,
                                                    uid_t door);

}  // namespace vx::posix
