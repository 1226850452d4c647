#include "screens/thanks.hpp"

#include <array>
#include <string>
#include <string_view>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "vexari/settings.hpp"

namespace vx::screens {

namespace {

using console::TextColor;

constexpr int kColumn = 35;
constexpr int kDelay = 5000;

// Each letter of "smAck me" shows dark in row 1, light in row 2, then lands
// white in row 3; the blanks erase what the frame before showed. An absent
// text means that row is not written in that frame.
struct Fall {
    std::string_view row1, row2, row3;
};

// clang-format off
constexpr std::array<Fall, 10> kFalling = {{
    {"s", {}, {}},
    {" m", "s", {}},
    {"  A", " m", "s"},
    {"   c", "  A", "sm"},
    {"    k", "   c", "smA"},
    {"      ", "    k", "smAc"},
    {"      m", "     ", "smAck"},
    {"       e", "      m", "smAck "},
    {"         ", "       e", "smAck m"},
    {"          ", "        ", "smAck me"},
}};
// clang-format on

constexpr std::array<TextColor, 3> kFallColors = {TextColor::DarkGrey, TextColor::LightGrey,
                                                  TextColor::White};

constexpr std::string_view kWords = "smAck me";
// One pulse cycle: the words in each colour, held for one delay.
constexpr std::array<TextColor, 4> kPulse = {TextColor::LightGrey, TextColor::DarkGrey,
                                             TextColor::LightGrey, TextColor::White};

constexpr std::string_view kThanksLine =
    " thanks for fillin out this application.. please send it to my board duskwell";

void writeAt(console::Console& console, int row, int column, std::string_view text) {
    console.placeCursor(row, column);
    console.writeLine(text);
}

void fallLetters(console::Console& console) {
    for (const Fall& frame : kFalling) {
        const std::array<std::string_view, 3> rows = {frame.row1, frame.row2, frame.row3};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].empty()) continue;
            console.setColor(kFallColors[r]);
            writeAt(console, static_cast<int>(r) + 1, kColumn, rows[r]);
        }
        console.delayLoop(kDelay);
    }
}

void showMessage(console::Console& console) {
    console.setColor(TextColor::White);
    writeAt(console, 1, 1, kThanksLine);
    std::string where = " just use the vexari matrix choice.. ";
    where += settings::boardPhoneNumber;
    where += ".. nUp:";
    where += settings::boardNewUserPassword;
    where += "!";
    writeAt(console, 2, 7, where);
}

void pulseOnce(console::Console& console) {
    console.setColor(TextColor::DarkGrey);
    writeAt(console, 3, 32, "..");
    writeAt(console, 3, 44, "..");
    for (const TextColor color : kPulse) {
        console.setColor(color);
        writeAt(console, 3, kColumn, kWords);
        console.delayLoop(kDelay);
    }
}

}  // namespace

void showThanks(console::Console& console) {
    console.hideCursor();
    console.clearScreen();
    console.setColor(TextColor::DarkGrey, TextColor::Black);
    fallLetters(console);
    showMessage(console);
    for (;;) {
        const std::string key = console.pollKey();
        if (key == console::keys::Enter || key == console::keys::Esc) console::endProgram();
        pulseOnce(console);
    }
}

}  // namespace vx::screens
