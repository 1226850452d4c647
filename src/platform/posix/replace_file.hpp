// The POSIX file replacement, with the choice of where the new content is
// written first, so that both ways can be tested on any file system.
#pragma once

#include <string>
#include <string_view>

#include "forms/replace_file.hpp"

namespace vx::posix {

enum class Staging {
    // An unnamed file (O_TMPFILE) that gets a name only once it is complete;
    // falls back to Named where the file system has no unnamed files.
    Unnamed,
    // A hidden ".vxri-app-*" file beside the target.
    Named,
};

// forms::replaceFile, staged as asked. Where the directory refuses a new
// file but the existing file of that name may be written, that file is
// rewritten in place instead.
void replaceFile(const std::string& name, std::string_view content, forms::WriteBytes write,
                 Staging staging);

}  // namespace vx::posix
