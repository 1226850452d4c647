#include "console/cp437.hpp"

namespace vx::console::cp437 {

void appendUtf8(std::string& out, std::uint8_t byte) {
    const char32_t c = unicode[byte];
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string toUtf8(std::string_view cp437Text) {
    std::string out;
    out.reserve(cp437Text.size());
    for (const char ch : cp437Text) appendUtf8(out, static_cast<std::uint8_t>(ch));
    return out;
}

}  // namespace vx::console::cp437
