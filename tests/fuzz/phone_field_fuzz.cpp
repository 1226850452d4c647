// Any keys in the phone field at any place: the digits held follow the key
// table (digits up to ten, Backspace drops one, everything else nothing), the
// field shows them around the caller's dots, and the result is their
// formatted form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/failure.hpp"
#include "forms/phone_field.hpp"
#include "fuzz_console.hpp"

namespace {

namespace keys = vx::console::keys;
using vx::console::Screen;
using vx::console::TextColor;
using vx::fuzz::require;

constexpr std::size_t MaxDigits = 10;
constexpr int Width = 12;  // ten digits and two separator columns

// The digits the keys leave, replayed up to the key that ended the field.
std::string heldDigits(const std::vector<std::string>& taken) {
    std::string digits;
    for (const auto& key : taken) {
        if (key == keys::Backspace) {
            if (!digits.empty()) digits.pop_back();
        } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9' && digits.size() < MaxDigits) {
            digits += key;
        }
    }
    return digits;
}

// "(" the first three, ")" the next three, "-" the last four: each slice
// takes what there is.
std::string formatted(const std::string& d) {
    const std::size_t n = d.size();
    std::string out = "(" + d.substr(0, std::min<std::size_t>(n, 3)) + ")";
    if (n > 3) out += d.substr(3, std::min<std::size_t>(n, 6) - 3);
    out += "-" + d.substr(n - std::min<std::size_t>(n, 4));
    return out;
}

// The offset from the field's first column of digit slot `k` (0-based): the
// separator columns follow the third and the sixth.
int slotOffset(std::size_t k) {
    return static_cast<int>(k) + (k >= 3 ? 1 : 0) + (k >= 6 ? 1 : 0);
}

// Each slot shows its digit or a blank, the dots stay, every other cell is as
// the cleared screen had it, and the line has been ended below the field.
void checkScreen(const Screen& screen, const std::string& digits, int row, int column) {
    std::string expected(Width, ' ');
    expected[3] = expected[7] = '.';
    for (std::size_t k = 0; k < digits.size(); ++k)
        expected[static_cast<std::size_t>(slotOffset(k))] = digits[k];
    for (int r = 1; r <= Screen::Rows; ++r) {
        for (int c = 1; c <= Screen::Columns; ++c) {
            const auto ch = static_cast<char>(screen.cell(r, c).ch);
            const int offset = c - column;
            if (r == row && offset >= 0 && offset < Width) {
                require(ch == expected[static_cast<std::size_t>(offset)],
                        "the field shows other digits than it holds");
            } else {
                require(ch == ' ', "a cell outside the field was written");
            }
        }
    }
    require(screen.cursorRow() == row + 1 && screen.cursorColumn() == 1, "the line was not ended");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int row = 1 + data[0] % (Screen::Rows - 1);
    const int column = 1 + data[1] % (Screen::Columns - Width);

    vx::fuzz::FuzzConsole fuzz(vx::fuzz::asText(data + 2, size - 2));
    auto& console = fuzz.console;
    // As the forms do: the dots in dark grey, then the echo colour.
    console.setColor(TextColor::DarkGrey);
    console.placeCursor(row, column + 3);
    console.writeText(".");
    console.placeCursor(row, column + 7);
    console.writeText(".");
    console.setColor(TextColor::White);
    console.placeCursor(row, column);
    std::string number;
    try {
        number = vx::forms::readPhoneField(console);
    } catch (const vx::console::ProgramEnd&) {
        vx::fuzz::checkAbandoned(fuzz.keys);
        return 0;
    }
    const auto& taken = fuzz.keys.taken();
    require(taken.back() == keys::Enter || taken.back() == keys::Tab,
            "the field ended on another key");
    for (const auto& key : taken) require(key != keys::Esc, "an Esc came back to the field");
    const std::string digits = heldDigits(taken);
    require(number.size() <= 13, "the number is longer than 13 characters");
    require(number == formatted(digits), "the number is not the digits held, formatted");
    checkScreen(console.screen(), digits, row, column);
    return 0;
}
