// The POSIX file store: the current directory, each file replaced whole
// through a temporary file renamed over it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "forms/replace_file.hpp"

namespace vx::posix {

// Where the new content is written first; both ways can be tested on any file
// system.
enum class Staging {
    // An unnamed file (O_TMPFILE) that gets a name only once it is complete;
    // falls back to Named where the file system has no unnamed files.
    Unnamed,
    // A hidden ".vxri-app-*" file beside the target.
    Named,
};

// Shaped like write(2), so that a test can run out of disk space on purpose.
using WriteBytes = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// Gives a name in the current directory exactly the content asked for:
// written to a temporary file beside it, flushed to disk and renamed over it,
// so a failure leaves an earlier file of that name as it was and no partial
// file. The new file keeps an earlier file's permissions. A symbolic link of
// that name is replaced, not followed; an existing file we may not write is
// refused. An existing file that we may write, in a directory that takes no
// new file, is rewritten in place instead: its old bytes are put back when
// the rewrite fails, though a kill halfway through it cannot be undone.
class CurrentDirectory : public forms::FileStore {
  public:
    explicit CurrentDirectory(Staging staging = Staging::Unnamed, WriteBytes write = nullptr);

    forms::Replacement replaceFile(const std::string& name, std::string_view content) override;

  private:
    Staging staging_;
    WriteBytes write_;
};

}  // namespace vx::posix
