// The names Windows refuses for a file in the current directory, or takes for
// something else (a drive, a path, a stream, a device). Free of <windows.h>,
// so that it is tested on every platform.
#pragma once

#include <optional>
#include <string_view>

namespace vx::windows {

// Why `utf8Name` cannot name a plain file in the current directory, or
// nullopt when it can.
std::optional<std::string_view> refusedFileName(std::string_view utf8Name);

}  // namespace vx::windows
