#include "screens/thanks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"
#include "vexari/settings.hpp"

namespace vx::screens {
namespace {

namespace keys = console::keys;
using console::Screen;
using console::TextColor;

// Rows 1-3, columns 35-44, after each falling frame.
constexpr std::array<std::array<std::string_view, 3>, 10> kFalling = {{
    {"s         ", "          ", "          "},
    {" m        ", "s         ", "          "},
    {"  A       ", " m        ", "s         "},
    {"   c      ", "  A       ", "sm        "},
    {"    k     ", "   c      ", "smA       "},
    {"          ", "    k     ", "smAc      "},
    {"      m   ", "          ", "smAck     "},
    {"       e  ", "      m   ", "smAck     "},
    {"          ", "       e  ", "smAck m   "},
    {"          ", "          ", "smAck me  "},
}};
constexpr std::array<TextColor, 3> kRowColours = {TextColor::DarkGrey, TextColor::LightGrey,
                                                  TextColor::White};

const std::string kFirstLine =
    " thanks for fillin out this application.. please send it to my board duskwell";

std::string secondLine() {
    return " just use the vexari matrix choice.. " + std::string(settings::boardPhoneNumber) +
           ".. nUp:" + std::string(settings::boardNewUserPassword) + "!";
}

struct Thanks : ::testing::Test {
    Thanks() {
        // As a form leaves it: white on black, the field cursor shown.
        t.console.setColor(TextColor::White, TextColor::Black);
        t.console.showCursor(3, 4);
    }
    testing::TestConsole t;
};

TEST_F(Thanks, LettersFallIntoPlaceFrameByFrame) {
    t.keys.add(keys::Enter);
    EXPECT_THROW(showThanks(t.console), console::ProgramEnd);
    ASSERT_EQ(t.display.frames.size(), 10U);
    for (std::size_t f = 0; f < kFalling.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        const Screen& screen = t.display.frames[f];
        EXPECT_FALSE(screen.cursorShape().visible);
        for (int row = 1; row <= 3; ++row) {
            const std::string_view expected = kFalling[f][static_cast<std::size_t>(row - 1)];
            const std::string text = testing::rowText(screen, row);
            EXPECT_EQ(text.substr(34, 10), expected) << "row " << row;
            EXPECT_EQ(text.substr(0, 34) + text.substr(44), std::string(70, ' ')) << "row " << row;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (expected[i] == ' ') continue;
                EXPECT_EQ(screen.cell(row, 35 + static_cast<int>(i)).fg,
                          kRowColours[static_cast<std::size_t>(row - 1)]);
            }
        }
    }
}

TEST_F(Thanks, EnterWaitingEndsBeforeThePulseWithTheMessageShowing) {
    t.keys.add(keys::Enter);
    EXPECT_THROW(showThanks(t.console), console::ProgramEnd);
    EXPECT_EQ(t.pacer.pauses, std::vector<int>(10, 5000));
    const Screen& screen = t.screen();
    EXPECT_EQ(testing::rowText(screen, 1), kFirstLine + std::string(80 - kFirstLine.size(), ' '));
    const std::string second = secondLine();
    EXPECT_EQ(testing::rowText(screen, 2),
              std::string(6, ' ') + second + std::string(74 - second.size(), ' '));
    EXPECT_EQ(testing::rowText(screen, 3),
              std::string(34, ' ') + "smAck me" + std::string(38, ' '));
    for (int column = 35; column <= 42; ++column)
        EXPECT_EQ(screen.cell(3, column).fg, TextColor::White);
    EXPECT_EQ(screen.cell(1, 2).fg, TextColor::White);
    EXPECT_EQ(screen.cell(2, 8).fg, TextColor::White);
    for (int row = 4; row <= 25; ++row)
        EXPECT_EQ(testing::rowText(screen, row), std::string(80, ' '));
}

TEST_F(Thanks, PulsesThroughFourColoursWithDotsBesideTheWords) {
    t.keys.add({"x", keys::Esc});
    EXPECT_THROW(showThanks(t.console), console::ProgramEnd);
    ASSERT_EQ(t.display.frames.size(), 14U);
    const std::array<TextColor, 4> pulse = {TextColor::LightGrey, TextColor::DarkGrey,
                                            TextColor::LightGrey, TextColor::White};
    for (std::size_t i = 0; i < pulse.size(); ++i) {
        const Screen& screen = t.display.frames[10 + i];
        EXPECT_EQ(testing::rowText(screen, 3).substr(31, 14), ".. smAck me ..");
        EXPECT_EQ(screen.cell(3, 32).fg, TextColor::DarkGrey);
        EXPECT_EQ(screen.cell(3, 45).fg, TextColor::DarkGrey);
        for (int column = 35; column <= 42; ++column) {
            EXPECT_EQ(screen.cell(3, column).fg, pulse[i]) << "pulse step " << i;
        }
        EXPECT_EQ(testing::rowText(screen, 1).substr(0, kFirstLine.size()), kFirstLine);
    }
}

struct TypeAhead {
    const char* name;
    std::vector<std::string_view> keys;
    std::size_t cycles;  // pulse cycles played before the end
};

void PrintTo(const TypeAhead& c, std::ostream* out) {
    *out << c.name;
}

class ThanksKeys : public ::testing::TestWithParam<TypeAhead> {};

TEST_P(ThanksKeys, TakesOneKeyACycleAndEndsAtEnterOrEsc) {
    const TypeAhead& c = GetParam();
    testing::TestConsole t;
    for (const auto key : c.keys) t.keys.add(key);
    EXPECT_THROW(showThanks(t.console), console::ProgramEnd);
    EXPECT_EQ(t.pacer.pauses.size(), 10 + 4 * c.cycles);
    EXPECT_EQ(t.keys.waiting(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ThanksKeys,
    ::testing::Values(TypeAhead{"EscAtOnce", {keys::Esc}, 0},
                      TypeAhead{
                          "ArrowsAndLettersFirst", {keys::Up, keys::Down, "q", keys::Enter}, 3},
                      TypeAhead{"IdlePollsBetween", {"", keys::Tab, "", keys::Esc}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThanksAlone, PulsesWithoutEndUntilAKeyComes) {
    testing::TestConsole t;
    t.keys.idlePollLimit = 5;
    EXPECT_THROW(showThanks(t.console), testing::KeysExhausted);
    EXPECT_EQ(t.pacer.pauses.size(), 10U + 4U * 5U);
}

}  // namespace
}  // namespace vx::screens
