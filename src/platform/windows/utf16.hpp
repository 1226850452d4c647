// UTF-8 <-> UTF-16 at the edge to the Win32 calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::windows {

// nullopt for bytes that are no valid UTF-8.
std::optional<std::wstring> toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view utf16);

}  // namespace vx::windows
