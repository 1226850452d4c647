#include "screens/abandon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "screens/form_header.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::screens {
namespace {

namespace keys = console::keys;
using console::Screen;
using console::TextColor;

constexpr std::string_view kPlea =
    "    hope ya fill this app out.. we need more modders/artists/sites! lates.. ";

// Row 10, columns 30-46 after each frame of the first cycle, and the colour
// of each cell: W white, g light grey, d dark grey.
struct BoxFrame {
    std::string_view text;
    std::string_view colours;
};

constexpr std::array<BoxFrame, 15> kBox = {{
    {"[Smack me ......]", "dWggggggggdddddd"},
    {"[ sMack me .....]", "dggWgggggggddddd"},
    {"[. smAck me ....]", "dddggWggggggdddd"},
    {"[.. smaCk me ...]", "ddddgggWgggggddd"},
    {"[... smacK me ..]", "dddddggggWggggdd"},
    {"[.... smack me .]", "ddddddgggggggggd"},
    {"[..... smack Me.]", "dddddddggggggWgd"},
    {"[...... smack mE]", "ddddddddgggggggW"},
    {"[..... smack Me ]", "dddddddggggggWgg"},
    {"[.... smack me .]", "ddddddgggggggggd"},
    {"[... smacK me ..]", "dddddggggWggggdd"},
    {"[.. smaCk me ...]", "ddddgggWgggggddd"},
    {"[. smAck me ....]", "dddggWggggggdddd"},
    {"[ sMack me .....]", "dggWgggggggddddd"},
    {"[Smack me ......]", "dWggggggggdddddd"},
}};

TextColor colourOf(char key) {
    switch (key) {
        case 'W':
            return TextColor::White;
        case 'g':
            return TextColor::LightGrey;
        default:
            return TextColor::DarkGrey;
    }
}

void expectBox(const Screen& screen, const BoxFrame& frame) {
    EXPECT_EQ(testing::rowText(screen, 10).substr(29, 17), std::string(frame.text) + "");
    for (std::size_t i = 0; i < frame.colours.size(); ++i) {
        const int column = 30 + static_cast<int>(i);
        EXPECT_EQ(screen.cell(10, column).fg, colourOf(frame.colours[i])) << "column " << column;
        EXPECT_EQ(screen.cell(10, column).bg, TextColor::Black);
    }
    EXPECT_EQ(screen.cell(10, 46).fg, TextColor::DarkGrey);
}

// Entered as a form leaves things: white on black, the cursor shown.
struct Abandon : ::testing::Test {
    Abandon() {
        t.console.setColor(TextColor::White, TextColor::Black);
        t.console.showCursor(3, 4);
        t.console.placeCursor(12, 40);
    }
    testing::TestConsole t;
};

TEST_F(Abandon, ShowsTheHeaderAndThePleaInTheEntryColours) {
    t.keys.add(keys::Enter);
    EXPECT_THROW(showAbandonScreen(t.console), console::ProgramEnd);
    const Screen& screen = t.screen();
    for (int row = 1; row <= 7; ++row) {
        const std::string_view header = FormHeader[static_cast<std::size_t>(row - 1)];
        EXPECT_EQ(testing::rowText(screen, row).substr(0, header.size()), header) << "row " << row;
        for (int column = 1; column <= static_cast<int>(header.size()); ++column) {
            ASSERT_EQ(screen.cell(row, column).fg, TextColor::White) << row << "," << column;
        }
    }
    EXPECT_EQ(testing::rowText(screen, 8).substr(0, kPlea.size()), kPlea);
    EXPECT_EQ(screen.cell(8, 5).fg, TextColor::White);
    EXPECT_FALSE(screen.cursorShape().visible);
    EXPECT_EQ(testing::rowText(screen, 10), std::string(80, ' '))
        << "Enter waiting ends before a frame";
    EXPECT_TRUE(t.pacer.pauses.empty());
}

TEST_F(Abandon, CyclesThroughItsFifteenFramesWhenLeftAlone) {
    t.keys.idlePollLimit = 32;
    EXPECT_THROW(showAbandonScreen(t.console), testing::KeysExhausted);
    ASSERT_EQ(t.display.frames.size(), 32U);
    EXPECT_EQ(t.pacer.pauses, std::vector<int>(32, 7000));
    for (std::size_t i = 0; i < t.display.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i % 15 + 1) + " of cycle " +
                     std::to_string(i / 15 + 1));
        expectBox(t.display.frames[i], kBox[i % 15]);
    }
}

struct TypeAhead {
    const char* name;
    std::vector<std::string_view> keys;
    std::size_t framesDrawn;
};

void PrintTo(const TypeAhead& c, std::ostream* out) {
    *out << c.name;
}

class AbandonKeys : public ::testing::TestWithParam<TypeAhead> {};

TEST_P(AbandonKeys, TakesOneKeyAFrameAndEndsAtEnterOrEsc) {
    const TypeAhead& c = GetParam();
    testing::TestConsole t;
    for (const auto key : c.keys) t.keys.add(key);
    EXPECT_THROW(showAbandonScreen(t.console), console::ProgramEnd);
    EXPECT_EQ(t.pacer.pauses.size(), c.framesDrawn);
    EXPECT_EQ(t.keys.waiting(), 0U);
    if (c.framesDrawn > 0) expectBox(t.screen(), kBox[(c.framesDrawn - 1) % 15]);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AbandonKeys,
    ::testing::Values(TypeAhead{"EscAtOnce", {keys::Esc}, 0},
                      TypeAhead{
                          "OthersFirstThenEnter",
                          {"a", "7", keys::Backspace, keys::Tab, keys::Up, keys::Left, keys::Enter},
                          6},
                      TypeAhead{"OthersFirstThenEsc", {keys::Down, " ", keys::Esc}, 2},
                      TypeAhead{"AfterIdlePolls", {"x", "", "", keys::Enter}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::screens
