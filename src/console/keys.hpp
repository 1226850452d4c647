// Keys as the key poll delivers them: "" when none waits, one character for an
// ordinary key, NUL and the PC scan code for an extended key, or a character
// with two readings (below).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vx::console::keys {

using namespace std::string_view_literals;

inline constexpr std::string_view None = ""sv;
inline constexpr std::string_view Backspace = "\x08"sv;
inline constexpr std::string_view Tab = "\x09"sv;
inline constexpr std::string_view Enter = "\x0d"sv;
inline constexpr std::string_view Esc = "\x1b"sv;

inline constexpr std::string_view Up = "\0H"sv;
inline constexpr std::string_view Down = "\0P"sv;
inline constexpr std::string_view Left = "\0K"sv;
inline constexpr std::string_view Right = "\0M"sv;
inline constexpr std::string_view Home = "\0G"sv;
inline constexpr std::string_view End = "\0O"sv;
inline constexpr std::string_view PageUp = "\0I"sv;
inline constexpr std::string_view PageDown = "\0Q"sv;
inline constexpr std::string_view Insert = "\0R"sv;
inline constexpr std::string_view Delete = "\0S"sv;
// F1-F12 in order: F1-F10 are scan codes 59-68, F11 and F12 133 and 134.
inline constexpr std::array<std::string_view, 12> FunctionKeys = {
    "\0;"sv, "\0<"sv, "\0="sv, "\0>"sv, "\0?"sv,    "\0@"sv,
    "\0A"sv, "\0B"sv, "\0C"sv, "\0D"sv, "\0\x85"sv, "\0\x86"sv,
};
inline constexpr std::string_view F1 = FunctionKeys[0];
inline constexpr std::string_view F10 = FunctionKeys[9];
inline constexpr std::string_view F11 = FunctionKeys[10];
inline constexpr std::string_view F12 = FunctionKeys[11];

// A key that reads two ways: bytes that a CP437 screen's caller sent, which
// also spell one character in UTF-8 (a UTF-8 caller behind a board that
// converts what we send but not what the caller types). A field takes the
// character where it accepts it, and else each byte as a key of its own. The
// key is that CP437 character followed by the bytes, so it is never a
// one-character key and never starts with NUL.
struct Readings {
    char character;
    std::string_view bytes;
};

inline std::string twoReadings(char character, std::string_view bytes) {
    std::string key(1, character);
    key += bytes;
    return key;
}

constexpr std::optional<Readings> readings(std::string_view key) {
    if (key.size() < 2 || key[0] == '\0') return std::nullopt;
    return Readings{key[0], key.substr(1)};
}

}  // namespace vx::console::keys
