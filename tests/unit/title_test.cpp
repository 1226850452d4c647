#include "screens/title.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::screens {
namespace {

using console::Screen;
using console::TextColor;
using namespace console::cp437::literals;

constexpr TextColor K = TextColor::Black;
constexpr TextColor b = TextColor::Blue;
constexpr TextColor g = TextColor::LightGrey;
constexpr TextColor d = TextColor::DarkGrey;
constexpr TextColor B = TextColor::LightBlue;
constexpr TextColor W = TextColor::White;

using Pair = std::pair<TextColor, TextColor>;

struct LogoRowRule {
    int row;
    int first;  // first and last visible cell
    int last;
    std::vector<Pair> allowed;
};

const std::vector<LogoRowRule> kRules = {
    {5, 11, 14, {{W, K}}},
    {6, 8, 60, {{W, K}}},
    {7, 11, 60, {{W, K}, {W, g}}},
    {8, 10, 70, {{W, K}, {W, g}, {d, K}, {b, K}, {B, K}}},
    {9, 5, 77, {{W, K}, {W, g}, {g, K}, {b, K}, {B, K}, {B, b}}},
    {10, 3, 78, {{W, K}, {W, g}, {g, K}, {b, K}, {B, K}, {B, b}}},
    {11, 1, 80, {{W, K}, {W, g}, {g, K}, {d, K}, {b, K}, {B, K}, {B, b}}},
    {12, 2, 80, {{W, g}, {g, K}, {d, K}, {b, K}, {B, K}, {B, b}}},
    {13, 4, 80, {{W, g}, {g, K}, {d, K}, {d, g}, {b, K}, {B, K}, {B, b}}},
    {14, 6, 73, {{W, g}, {g, K}, {d, K}, {K, g}, {b, K}}},
    {15, 18, 64, {{g, K}}},
};

bool visible(const console::Cell& cell) {
    return cell.ch != ' ' || cell.bg != TextColor::Black;
}

Screen titleScreen() {
    testing::TestConsole t;
    showTitle(t.console);
    return t.screen();
}

TEST(Logo, EachRowKeepsToItsExtentAndColourPairs) {
    const Screen screen = titleScreen();
    for (const LogoRowRule& rule : kRules) {
        SCOPED_TRACE("row " + std::to_string(rule.row));
        int first = 0;
        int last = 0;
        for (int column = 1; column <= Screen::Columns; ++column) {
            if (!visible(screen.cell(rule.row, column))) continue;
            if (first == 0) first = column;
            last = column;
        }
        EXPECT_EQ(first, rule.first);
        EXPECT_EQ(last, rule.last);

        std::size_t width = 0;
        for (const LogoRun& run : logoRow(rule.row)) {
            width += run.text.size();
            const Pair pair{run.fg, run.bg};
            EXPECT_NE(std::find(rule.allowed.begin(), rule.allowed.end(), pair), rule.allowed.end())
                << "run \"" << console::cp437::toUtf8(run.text) << "\" in a pair not allowed here";
        }
        EXPECT_LE(width, 80U);
    }
}

TEST(Logo, RowCountsOfRunsAndGlyphs) {
    const std::string_view glyphs = " ░▒▓█▄▀▌▐■"_cp;
    for (int row = LogoFirstRow; row <= LogoLastRow; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const auto runs = logoRow(row);
        if (row == 5 || row == 6 || row == 15) {
            EXPECT_EQ(runs.size(), 1U);
        } else {
            EXPECT_GE(runs.size(), 20U);
            EXPECT_LE(runs.size(), 34U);
        }
        for (const LogoRun& run : runs) {
            const bool tag = row == 14 && run.text == "qz!";
            for (const char ch : run.text) {
                EXPECT_TRUE(tag || glyphs.find(ch) != std::string_view::npos)
                    << "glyph " << static_cast<int>(static_cast<unsigned char>(ch));
            }
            if (run.fg == K && run.bg == g) {
                EXPECT_EQ(run.text.find_first_not_of(' '), std::string_view::npos)
                    << "black on grey holds blanks only";
            }
        }
    }
}

TEST(Logo, CarriesTheTagAndFillsRowsElevenToThirteen) {
    const Screen screen = titleScreen();
    EXPECT_EQ(testing::rowText(screen, 14).substr(46, 3), "qz!");
    for (int column = 47; column <= 49; ++column) {
        EXPECT_EQ(screen.cell(14, column).fg, d);
        EXPECT_EQ(screen.cell(14, column).bg, K);
    }
    const auto tagRuns = std::count_if(logoRow(14).begin(), logoRow(14).end(),
                                       [](const LogoRun& run) { return run.text == "qz!"; });
    EXPECT_EQ(tagRuns, 1);
    for (int row = 11; row <= 13; ++row) {
        std::size_t width = 0;
        for (const LogoRun& run : logoRow(row)) width += run.text.size();
        EXPECT_EQ(width, 80U) << "row " << row;
    }
}

TEST(Title, FinalScreenHoldsTheTitleAboveTheLogoAndNothingElse) {
    testing::TestConsole t;
    showTitle(t.console);
    const Screen& screen = t.screen();
    const std::string title = "a p p l i c a t i o n . g e n e r a t o r ";
    EXPECT_EQ(testing::rowText(screen, 4), std::string(20, ' ') + title + std::string(18, ' '));
    for (int column = 21; column <= 62; ++column) {
        EXPECT_EQ(screen.cell(4, column).fg, W) << "column " << column;
        EXPECT_EQ(screen.cell(4, column).bg, K);
    }
    for (int row : {1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
        for (int column = 1; column <= Screen::Columns; ++column) {
            ASSERT_FALSE(visible(screen.cell(row, column))) << row << "," << column;
        }
    }
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.foreground(), W);
    EXPECT_EQ(screen.background(), K);
}

// What one frame of the typing leaves in row 4 from column 21.
struct TypingFrame {
    int k;
    std::string white, grey, dark;
};

TEST(Title, TypesOneLetterAFrameThroughThreeColours) {
    const std::vector<TypingFrame> frames = {
        {1, "", "", "a"},
        {2, "", "a ", "p"},
        {3, "a ", "p ", "p"},
        {4, "a p ", "p ", "l"},
        {12, "a p p l i c a t i o ", "n ", "."},
        {21, "a p p l i c a t i o n . g e n e r a t ", "o ", "r"},
        {22, "a p p l i c a t i o n . g e n e r a t o ", "r ", ""},
        {23, "a p p l i c a t i o n . g e n e r a t o r ", "", ""},
    };
    testing::TestConsole t;
    showTitle(t.console);
    ASSERT_EQ(t.display.frames.size(), 23U);
    EXPECT_EQ(t.pacer.pauses, std::vector<int>(23, 3000));
    for (const TypingFrame& f : frames) {
        SCOPED_TRACE("frame " + std::to_string(f.k));
        const Screen& screen = t.display.frames[static_cast<std::size_t>(f.k - 1)];
        const std::string written = f.white + f.grey + f.dark;
        EXPECT_EQ(testing::rowText(screen, 4).substr(20, written.size() + 2), written + "  ");
        int column = 21;
        for (const auto& [text, color] : {std::pair{f.white, W}, {f.grey, g}, {f.dark, d}}) {
            for (std::size_t i = 0; i < text.size(); ++i, ++column) {
                EXPECT_EQ(screen.cell(4, column).fg, color) << "column " << column;
            }
        }
    }
}

TEST(Title, LeavesKeysTypedMeanwhileForTheMenu) {
    testing::TestConsole t;
    t.keys.add({console::keys::Enter, console::keys::Down});
    showTitle(t.console);
    EXPECT_EQ(t.keys.waiting(), 2U);
}

}  // namespace
}  // namespace vx::screens
