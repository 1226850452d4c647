#include "screenshots/ansi_picture.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "console/palette.hpp"

namespace vx::screenshots {

namespace {

using console::Cell;
using console::Screen;
using console::TextColor;

constexpr char EndOfFile = 0x1a;

// Bytes an ANSI viewer acts on instead of showing them as glyphs.
constexpr bool isControl(std::uint8_t ch) {
    return ch == '\t' || ch == '\n' || ch == '\r' || ch == EndOfFile || ch == 0x1b;
}

int index(TextColor color) {
    return static_cast<int>(color);
}

void appendSgr(std::string& out, const Cell& cell) {
    const int fg = index(cell.fg);
    out += "\x1b[0;";
    if (fg >= 8) out += "1;";
    out += std::to_string(30 + console::ansiColor(cell.fg)) + ";";
    out += std::to_string(40 + console::ansiColor(cell.bg)) + "m";
}

bool isBlank(const Cell& cell) {
    return cell.ch == ' ' && cell.bg == TextColor::Black;
}

// The last column of `row` that shows anything; 0 for a blank row.
int lastShown(const Screen& screen, int row) {
    int last = Screen::Columns;
    while (last > 0 && isBlank(screen.cell(row, last))) --last;
    return last;
}

// SAUCE's fixed-width text: cut to `width`, padded with spaces.
void appendField(std::string& out, std::string_view text, std::size_t width) {
    const std::string_view cut = text.substr(0, width);
    out += cut;
    out.append(width - cut.size(), ' ');
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string ansiFromScreen(const Screen& screen) {
    std::string out;
    bool haveSgr = false;
    Cell sgr;
    for (int row = 1; row <= Screen::Rows; ++row) {
        // The last row gets at least one cell, so that the picture is all 25 rows high.
        const int last =
            row == Screen::Rows ? std::max(lastShown(screen, row), 1) : lastShown(screen, row);
        for (int column = 1; column <= last; ++column) {
            const Cell& cell = screen.cell(row, column);
            if (isControl(cell.ch)) throw std::invalid_argument("a control byte on the screen");
            if (!haveSgr || cell.fg != sgr.fg || cell.bg != sgr.bg) {
                appendSgr(out, cell);
                sgr = cell;
                haveSgr = true;
            }
            out += static_cast<char>(cell.ch);
        }
        // A row that reaches column 80 has already wrapped in the viewer.
        if (row < Screen::Rows && last < Screen::Columns) out += "\r\n";
    }
    out += "\x1b[0m";
    return out;
}

std::string ansiFromText(std::string_view cp437Text) {
    for (const char ch : cp437Text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (isControl(byte) && ch != '\r' && ch != '\n') {
            throw std::invalid_argument("a control byte in the text");
        }
    }
    std::string out = "\x1b[0;37;40m";
    out += cp437Text;
    out += "\x1b[0m";
    return out;
}

std::string withSauce(std::string_view body, const Sauce& sauce) {
    std::string out(body);
    out += EndOfFile;
    out += "SAUCE00";
    appendField(out, sauce.title, 35);
    appendField(out, sauce.author, 20);
    appendField(out, sauce.group, 20);
    appendField(out, sauce.date, 8);
    appendLittleEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out += static_cast<char>(1);  // DataType: character
    out += static_cast<char>(1);  // FileType: ANSi
    appendLittleEndian(out, static_cast<std::uint32_t>(sauce.columns), 2);
    appendLittleEndian(out, static_cast<std::uint32_t>(sauce.rows), 2);
    appendLittleEndian(out, 0, 4);  // TInfo3, TInfo4
    out += static_cast<char>(0);    // no comment block
    // TFlags: blink as on the PC (iCE colour off), 8-pixel letter spacing.
    out += static_cast<char>(0x02);
    std::string font = "IBM VGA";
    font.resize(22, '\0');
    out += font;
    return out;
}

}  // namespace vx::screenshots
