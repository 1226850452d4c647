// Replacing a file whole or not at all.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::forms {

// Shaped like write(2), so that a test can run out of disk space on purpose.
using WriteBytes = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// Gives `name` (in the current directory) exactly `content`: written to a
// temporary file beside it, flushed to disk and renamed over it, so a failure
// leaves an earlier file of that name as it was and no partial file. The new
// file keeps an earlier file's permissions. A symbolic link of that name is
// replaced, not followed; an existing file we may not write is refused. An
// existing file that we may write, in a directory that takes no new file, is
// rewritten in place instead, which cannot be atomic. Throws RuntimeFailure.
void replaceFile(const std::string& name, std::string_view content, WriteBytes write = nullptr);

}  // namespace vx::forms
