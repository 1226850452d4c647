#include "platform/windows/held_file_notice.hpp"

#include <cstdint>

#include "console/cp437.hpp"

namespace vx::windows {
namespace {

constexpr std::size_t LineColumns = console::Screen::Columns - 1;

// A UTF-8 name in CP437; bytes that are no UTF-8 are taken as CP437 already.
std::string cp437Name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<std::uint8_t>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && i + length <= name.size());
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(name[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) return std::string(name);
        out += static_cast<char>(console::cp437::fromUnicode(c).value_or('?'));
        i += length;
    }
    return out;
}

}  // namespace

std::string heldFileLine(std::string_view fileName) {
    std::string line =
        cp437Name(fileName) + " is in use by another program; saved as soon as it is free";
    if (line.size() > LineColumns) line.resize(LineColumns);
    return line;
}

void HeldFileNotice::present(const console::Screen& screen) {
    last_ = screen;
    shown_.present(screen);
}

void HeldFileNotice::held(std::string_view fileName) {
    console::Screen notice = last_;
    notice.hideCursor();
    notice.placeCursor(console::Screen::Rows, 1);
    notice.setColor(console::TextColor::Yellow, console::TextColor::Blue);
    std::string line = heldFileLine(fileName);
    line.resize(LineColumns, ' ');
    notice.writeText(line);
    shown_.present(notice);
}

}  // namespace vx::windows
