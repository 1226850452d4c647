#include "forms/field_editor.hpp"

#include <cstddef>
#include <string_view>

#include "console/keys.hpp"
#include "forms/field_echo.hpp"
#include "screens/abandon.hpp"

namespace vx::forms {
namespace {

namespace keys = console::keys;

// Only the ASCII letters change case; the code page's own letters above 127
// stay as typed.
constexpr char toUpper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
constexpr char toLower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}
constexpr bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

}  // namespace

std::optional<char> filterKey(FieldMode mode, char ch, std::string_view textSoFar) {
    switch (mode) {
        case FieldMode::Upper:
            return toUpper(ch);
        case FieldMode::Lower:
            return toLower(ch);
        case FieldMode::Digits:
            if (!isDigit(ch)) return std::nullopt;
            return ch;
        case FieldMode::UpperNoDigits:
            if (isDigit(ch)) return std::nullopt;
            return toUpper(ch);
        case FieldMode::LowerNoDigits:
            if (isDigit(ch)) return std::nullopt;
            return toLower(ch);
        case FieldMode::YesNo: {
            const char upper = toUpper(ch);
            if (upper != 'Y' && upper != 'N') return std::nullopt;
            return upper;
        }
        case FieldMode::Capitalised:
            // Upper case opens the text and every word after a space.
            if (textSoFar.empty() || textSoFar.back() == ' ') return toUpper(ch);
            return toLower(ch);
        case FieldMode::Any:
            break;
    }
    // Any, and any number outside the named modes, passes the key as typed.
    return ch;
}

std::string readField(console::Console& console, int maxLength, FieldMode mode) {
    showFieldCursor(console);
    // The text never leaves this row, so its cells are found from where it
    // starts; that stays right even when the last character fills column 80.
    const int row = console.cursorRow();
    const int startColumn = console.cursorColumn();
    const auto limit = static_cast<std::size_t>(maxLength > 0 ? maxLength : 0);
    std::string text;

    // Appends and echoes one typed character where the mode and the room take
    // it; control codes are not text.
    const auto type = [&](char typed) {
        if (static_cast<unsigned char>(typed) < 32) return false;
        const std::optional<char> ch = filterKey(mode, typed, text);
        if (!ch || text.size() >= limit) return false;
        text += *ch;
        if (*ch == ' ') {
            writeBlank(console);
        } else {
            console.writeText(std::string_view(&*ch, 1));
        }
        return true;
    };

    for (;;) {
        const std::string key = console.waitKey();
        if (const auto both = keys::readings(key)) {
            // The one character where the field takes it, else the bytes as
            // they came, each a key.
            if (!type(both->character)) {
                for (const char byte : both->bytes) type(byte);
            }
            continue;
        }
        if (key.find('\0') != std::string::npos) continue;  // arrows, function keys
        if (key == keys::Enter || key == keys::Tab) break;
        if (key == keys::Esc) screens::showAbandonScreen(console);
        if (key == keys::Backspace) {
            if (!text.empty()) {
                text.pop_back();
                eraseCell(console, row, startColumn + static_cast<int>(text.size()));
            }
            continue;
        }
        if (key.size() == 1) type(key[0]);
    }
    console.writeLine();
    return text;
}

}  // namespace vx::forms
