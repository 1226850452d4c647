#include "forms/phone_field.hpp"

#include <algorithm>
#include <cstddef>

#include "console/keys.hpp"
#include "forms/field_echo.hpp"
#include "screens/abandon.hpp"

namespace vx::forms {
namespace {

namespace keys = console::keys;
constexpr std::size_t MaxDigits = 10;

// The cell of digit `index` (0-based) from the field's first column: the
// separator columns follow the third and the sixth digit.
int digitColumn(int startColumn, std::size_t index) {
    return startColumn + static_cast<int>(index) + (index >= 3 ? 1 : 0) + (index >= 6 ? 1 : 0);
}

// A key with two readings (keys::readings) is a digit in neither.
bool isDigitKey(const std::string& key) {
    return key.size() == 1 && key[0] >= '0' && key[0] <= '9';
}

}  // namespace

std::string formatPhoneNumber(std::string_view digits) {
    const std::size_t n = digits.size();
    const std::string_view area = digits.substr(0, std::min<std::size_t>(3, n));
    const std::string_view exchange =
        n > 3 ? digits.substr(3, std::min<std::size_t>(6, n) - 3) : "";
    const std::string_view line = digits.substr(n - std::min<std::size_t>(4, n));

    std::string result;
    result.reserve(13);
    result += '(';
    result += area;
    result += ')';
    result += exchange;
    result += '-';
    result += line;
    return result;
}

std::string readPhoneField(console::Console& console) {
    showFieldCursor(console);
    // The cells are found from the field's first column, so stepping over a
    // separator and back is one placement either way.
    const int row = console.cursorRow();
    const int startColumn = console.cursorColumn();
    std::string digits;

    for (;;) {
        const std::string key = console.waitKey();
        if (key == keys::Enter || key == keys::Tab) break;
        if (key == keys::Esc) screens::showAbandonScreen(console);
        if (key == keys::Backspace) {
            if (!digits.empty()) {
                digits.pop_back();
                // The dropped digit's cell, behind the separator when it was the
                // third or sixth; the separator keeps its dot.
                eraseCell(console, row, digitColumn(startColumn, digits.size()));
            }
            continue;
        }
        if (!isDigitKey(key) || digits.size() >= MaxDigits) continue;
        digits += key;
        console.writeText(key);
        if (digits.size() == 3 || digits.size() == 6) {
            console.placeCursor(row, digitColumn(startColumn, digits.size()));
        }
    }
    console.writeLine();
    return formatPhoneNumber(digits);
}

}  // namespace vx::forms
