#include "platform/windows/file_name.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace vx::windows {
namespace {

using namespace std::string_view_literals;

// "c:" makes a path on another drive (or a stream of a file), "\" and "/" a
// path elsewhere; the rest Windows refuses in any name.
constexpr std::string_view ForbiddenCharacters = R"(\/:*?"<>|)"sv;

// The devices that are there in every directory, with any extension.
constexpr std::array<std::string_view, 6> Devices = {"CON", "PRN",    "AUX",
                                                     "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> NumberedDevices = {"COM", "LPT"};
// COM1-COM9 (COM0 too), and the superscripts Windows takes for digits there.
constexpr std::array<std::string_view, 13> DeviceNumbers = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"};

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The part Windows looks at for a device: up to the first dot, without the
// spaces before it.
std::string deviceStem(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    return upperAscii(stem);
}

bool namesDevice(std::string_view name) {
    const std::string stem = deviceStem(name);
    for (const std::string_view device : Devices) {
        if (stem == device) return true;
    }
    for (const std::string_view device : NumberedDevices) {
        if (!stem.starts_with(device)) continue;
        const std::string_view number = std::string_view(stem).substr(device.size());
        for (const std::string_view n : DeviceNumbers) {
            if (number == n) return true;
        }
    }
    return false;
}

bool hasControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

// With the application file's "-vxri.app" behind a two-character
// abbreviation, only the characters can really go wrong ("c:" wrote into the
// root of drive C:); the endings and the devices are checked all the same, so
// the rule holds for any name.
std::optional<std::string_view> refusedFileName(std::string_view utf8Name) {
    if (utf8Name.empty()) return "an empty name"sv;
    if (utf8Name.find_first_of(ForbiddenCharacters) != std::string_view::npos) {
        return "a character Windows keeps for paths, drives and wildcards"sv;
    }
    if (hasControlCharacter(utf8Name)) return "a control character"sv;
    if (utf8Name.back() == '.' || utf8Name.back() == ' ') {
        return "a trailing dot or space, which Windows drops"sv;
    }
    if (namesDevice(utf8Name)) return "the name of a device"sv;
    return std::nullopt;
}

}  // namespace vx::windows
