// Any keys in a field of any mode, maximum and place: the text keeps to its
// maximum, holds only what the mode lets through, and is exactly what the
// field shows; nothing is written outside the field, and the field ends on
// Enter or Tab, or on Esc through the abandon screen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/failure.hpp"
#include "forms/field_editor.hpp"
#include "fuzz_console.hpp"

namespace {

using vx::console::Screen;
using vx::console::TextColor;
using vx::forms::FieldMode;
using vx::fuzz::require;

bool isLower(char ch) {
    return ch >= 'a' && ch <= 'z';
}
bool isUpper(char ch) {
    return ch >= 'A' && ch <= 'Z';
}
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Whether the mode could have stored `ch` after `before` (0 at the start).
bool allowed(int mode, char ch, char before) {
    if (static_cast<unsigned char>(ch) < 32) return false;
    switch (mode) {
        case 1:
            return !isLower(ch);
        case 2:
            return !isUpper(ch);
        case 3:
            return isDigit(ch);
        case 4:
            return !isDigit(ch) && !isLower(ch);
        case 5:
            return !isDigit(ch) && !isUpper(ch);
        case 6:
            return ch == 'Y' || ch == 'N';
        case 7:
            return (before == 0 || before == ' ') ? !isLower(ch) : !isUpper(ch);
        default:
            return true;
    }
}

void checkText(const std::string& text, int mode, std::size_t limit) {
    require(text.size() <= limit, "the text is longer than its maximum");
    for (std::size_t i = 0; i < text.size(); ++i) {
        require(allowed(mode, text[i], i == 0 ? '\0' : text[i - 1]),
                "the mode let a character through");
    }
}

// The field shows the text and blanks up to its maximum; every other cell is
// as the cleared screen had it; the line has been ended below the field.
void checkScreen(const Screen& screen, const std::string& text, int row, int column,
                 std::size_t limit) {
    for (int r = 1; r <= Screen::Rows; ++r) {
        for (int c = 1; c <= Screen::Columns; ++c) {
            const auto ch = static_cast<char>(screen.cell(r, c).ch);
            const int offset = c - column;
            const bool inField =
                r == row && offset >= 0 && static_cast<std::size_t>(offset) < limit;
            if (inField && static_cast<std::size_t>(offset) < text.size()) {
                require(ch == text[static_cast<std::size_t>(offset)],
                        "the field shows other text than it returns");
            } else {
                require(ch == ' ', "a cell outside the text was written");
            }
        }
    }
    require(screen.cursorRow() == row + 1 && screen.cursorColumn() == 1, "the line was not ended");
    require(screen.cursorShape().visible, "the cursor was hidden");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // The named modes and a few numbers outside them; maxima from below zero
    // to past the forms' largest; any row that leaves room to end the line,
    // and any start column that leaves room for the maximum.
    const int mode = static_cast<int>(data[0] % 12) - 2;
    const int maxLength = static_cast<int>(data[1] % 34) - 2;
    const std::size_t limit = static_cast<std::size_t>(std::max(maxLength, 0));
    const int row = 1 + data[2] % (Screen::Rows - 1);
    const int column =
        1 + static_cast<int>(data[3] % (static_cast<std::size_t>(Screen::Columns) - limit));

    vx::fuzz::FuzzConsole fuzz(vx::fuzz::asText(data + 4, size - 4));
    fuzz.console.setColor(TextColor::White);
    fuzz.console.placeCursor(row, column);
    std::string text;
    try {
        text = vx::forms::readField(fuzz.console, maxLength, static_cast<FieldMode>(mode));
    } catch (const vx::console::ProgramEnd&) {
        vx::fuzz::checkAbandoned(fuzz.keys);
        return 0;
    }
    const std::string& last = fuzz.keys.taken().back();
    require(last == vx::console::keys::Enter || last == vx::console::keys::Tab,
            "the field ended on another key");
    for (const auto& key : fuzz.keys.taken())
        require(key != vx::console::keys::Esc, "an Esc came back to the field");
    checkText(text, mode, limit);
    checkScreen(fuzz.console.screen(), text, row, column, limit);
    return 0;
}
