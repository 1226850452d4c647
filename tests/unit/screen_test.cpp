#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::console {
namespace {

struct Position {
    int row;
    int column;
};

// One sequence of writes from a starting position and where the cursor and
// the text end up.
struct WriteCase {
    const char* name;
    Position start;
    std::string text;
    bool endRow;
    Position cursor;     // cursorRow / cursorColumn afterwards
    Position firstChar;  // where the text's first character lands
    Position lastChar;   // and its last
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WritingRules : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritingRules, PlacesTextAndCursor) {
    const WriteCase& c = GetParam();
    Screen screen;
    screen.placeCursor(c.start.row, c.start.column);
    if (c.endRow) {
        screen.writeLine(c.text);
    } else {
        screen.writeText(c.text);
    }
    EXPECT_EQ(screen.cursorRow(), c.cursor.row);
    EXPECT_EQ(screen.cursorColumn(), c.cursor.column);
    if (!c.text.empty()) {
        EXPECT_EQ(screen.cell(c.firstChar.row, c.firstChar.column).ch,
                  std::uint8_t(c.text.front()));
        EXPECT_EQ(screen.cell(c.lastChar.row, c.lastChar.column).ch, std::uint8_t(c.text.back()));
    }
}

std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    s.back() = '#';
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritingRules,
    ::testing::Values(
        WriteCase{"Fits", {3, 10}, "hello", false, {3, 15}, {3, 10}, {3, 14}},
        WriteCase{"FitsExactlyToColumn80", {3, 76}, "abcd#", false, {4, 1}, {3, 76}, {3, 80}},
        WriteCase{"TooLongStartsOnNextRow", {3, 77}, "abcd#", false, {4, 6}, {4, 1}, {4, 5}},
        WriteCase{"TooLongInColumn1Wraps", {3, 1}, letters(85), false, {4, 6}, {3, 1}, {4, 5}},
        WriteCase{
            "LongTextAfterColumn1StartsAfresh", {3, 5}, letters(85), false, {5, 6}, {4, 1}, {5, 5}},
        WriteCase{
            "EightyThenRowEndAdvancesOnce", {3, 1}, letters(80), true, {4, 1}, {3, 1}, {3, 80}},
        WriteCase{"RowEndOnLastRowScrolls", {25, 1}, "last", true, {25, 1}, {24, 1}, {24, 4}},
        WriteCase{"EightyOnLastRowWaits", {25, 1}, letters(80), false, {25, 1}, {25, 1}, {25, 80}},
        WriteCase{"EightyAndRowEndOnLastRowScrollsOnce",
                  {25, 1},
                  letters(80),
                  true,
                  {25, 1},
                  {24, 1},
                  {24, 80}},
        WriteCase{"EmptyTextChangesNothing", {7, 9}, "", false, {7, 9}, {7, 9}, {7, 9}},
        WriteCase{"EmptyLineIsARowEnd", {7, 9}, "", true, {8, 1}, {7, 9}, {7, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, CharacterAfterColumn80GoesToNextRow) {
    Screen screen;
    screen.placeCursor(2, 80);
    screen.writeText("x");
    EXPECT_EQ(screen.shownCursorColumn(), 80);
    screen.writeText("y");
    EXPECT_EQ(screen.cell(3, 1).ch, 'y');
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST(Screen, ScrollLosesRowOneAndBlanksRow25InCurrentColours) {
    Screen screen;
    screen.placeCursor(1, 1);
    screen.writeText("top");
    screen.placeCursor(2, 1);
    screen.writeText("second");
    screen.setColor(TextColor::White, TextColor::Blue);
    screen.placeCursor(25, 1);
    screen.writeLine("bottom");
    EXPECT_EQ(testing::rowText(screen, 1).substr(0, 6), "second");
    EXPECT_EQ(testing::rowText(screen, 24).substr(0, 6), "bottom");
    EXPECT_EQ(screen.cell(25, 1), (Cell{' ', TextColor::White, TextColor::Blue}));
}

TEST(Screen, ClearUsesCurrentColoursAndHomesTheCursor) {
    Screen screen;
    screen.hideCursor();
    screen.setColor(TextColor::Yellow, TextColor::Red);
    screen.placeCursor(9, 9);
    screen.clear();
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', TextColor::Yellow, TextColor::Red}));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_FALSE(screen.cursorShape().visible);
}

TEST(Screen, ForegroundAloneKeepsTheBackground) {
    Screen screen;
    screen.setColor(TextColor::White, TextColor::LightGrey);
    screen.setColor(TextColor::DarkGrey);
    screen.writeText("a");
    EXPECT_EQ(screen.cell(1, 1), (Cell{'a', TextColor::DarkGrey, TextColor::LightGrey}));
}

TEST(Screen, PlacingTheCursorOffTheScreenFails) {
    Screen screen;
    for (const auto& [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-3, 200}}) {
        EXPECT_THROW(screen.placeCursor(row, column), RuntimeFailure) << row << "," << column;
    }
    EXPECT_NO_THROW(screen.placeCursor(25, 80));
}

// The row the shell's prompt goes below at the end: the last that shows
// anything, whatever blank glyph the empty rows hold.
TEST(Screen, LastUsedRowIsTheLastThatShowsAnything) {
    struct Write {
        int row;
        int column;
        std::string_view text;
        TextColor bg;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        int lastUsed;
    };
    const std::vector<Case> cases = {
        {"an untouched screen", {}, 0},
        {"text, then blank glyphs lower down",
         {{3, 5, "x", TextColor::Black},
          {9, 1, std::string_view("\0\xff \0", 4), TextColor::Black}},
         3},
        {"a blank on a colour",
         {{3, 5, "x", TextColor::Black}, {12, 40, " ", TextColor::Blue}},
         12},
        {"the bottom right cell", {{25, 80, "z", TextColor::Black}}, 25},
    };
    for (const Case& c : cases) {
        Screen screen;
        for (const Write& w : c.writes) {
            screen.setColor(TextColor::LightGrey, w.bg);
            screen.placeCursor(w.row, w.column);
            screen.writeText(w.text);
        }
        EXPECT_EQ(lastUsedRow(screen), c.lastUsed) << c.name;
    }
}

// A screen assigned from another again takes only the rows written since
// the last time; whatever happened in between, it must hold what its
// source holds, and equal rows must hash alike.
TEST(Screen, AnAssignedScreenHoldsItsSource) {
    enum Step { WriteSource, WriteCopy, Assign, ClearSource, ScrollSource, AssignOther };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"written, assigned, written, assigned", {WriteSource, Assign, WriteSource, Assign}},
        {"the copy written between", {Assign, WriteCopy, WriteSource, Assign}},
        {"a cleared source", {WriteSource, Assign, ClearSource, Assign}},
        {"a scrolled source", {WriteSource, Assign, ScrollSource, Assign}},
        {"assigned from another between", {Assign, AssignOther, WriteSource, Assign}},
        {"assigned twice unchanged", {WriteSource, Assign, Assign}},
    };
    for (const Case& c : cases) {
        Screen source;
        Screen copy;
        Screen other;
        other.placeCursor(7, 7);
        other.writeText("other");
        char ch = 'a';
        for (const Step step : c.steps) {
            const std::string text(1, ch++);
            switch (step) {
                case WriteSource:
                    source.placeCursor(3 + ch % 5, 10);
                    source.writeText(text);
                    break;
                case WriteCopy:
                    copy.placeCursor(5, 20);
                    copy.writeText(text);
                    break;
                case ClearSource:
                    source.setColor(TextColor::Yellow, TextColor::Blue);
                    source.clear();
                    break;
                case ScrollSource:
                    source.placeCursor(25, 1);
                    source.writeLine(text);
                    break;
                case Assign:
                    copy = source;
                    break;
                case AssignOther:
                    copy = other;
                    break;
            }
        }
        for (int row = 1; row <= Screen::Rows; ++row) {
            EXPECT_EQ(testing::rowText(copy, row), testing::rowText(source, row))
                << c.name << ", row " << row;
            EXPECT_EQ(copy.rowHash(row), source.rowHash(row)) << c.name << ", row " << row;
            for (int column = 1; column <= Screen::Columns; ++column) {
                ASSERT_EQ(copy.cell(row, column), source.cell(row, column)) << c.name;
            }
        }
        EXPECT_EQ(copy.cursorRow(), source.cursorRow()) << c.name;
        EXPECT_EQ(copy.cursorColumn(), source.cursorColumn()) << c.name;
    }
}

// The rows written since a count are those stamped after it, whatever order
// the rows were written in, through clears, scrolls, text that wraps and
// copies; a text that changes nothing stamps nothing.
TEST(Screen, RowsWrittenSinceACountAreThoseStampedAfterIt) {
    struct Write {
        int row, column;
        std::string text;
    };
    enum Event { Text, Clear, Scroll, CopyFrom };
    struct Step {
        Event event;
        Write write{};
    };
    const std::vector<Step> steps = {
        {Text, {10, 31, "smack"}},
        {Text, {3, 1, "x"}},
        {Text, {10, 31, "smack"}},
        {Text, {10, 31, "SMACK"}},
        {Text, {25, 80, "wrap"}},
        {Text, {1, 75, "to the next"}},
        {Text, {3, 1, "x"}},
        {CopyFrom, {}},
        {Text, {7, 7, "after"}},
        {Clear, {}},
        {Text, {12, 1, "cleared"}},
        {Scroll, {}},
        {Text, {12, 40, std::string(80, '#')}},
        {Text, {1, 1, "first"}},
    };
    Screen screen;
    Screen other;
    other.placeCursor(5, 5);
    other.writeText("other");
    std::vector<std::uint64_t> counts = {0};
    for (const Step& step : steps) {
        switch (step.event) {
            case Text:
                screen.placeCursor(step.write.row, step.write.column);
                screen.writeText(step.write.text);
                break;
            case Clear:
                screen.clear();
                break;
            case Scroll:
                screen.placeCursor(25, 1);
                screen.writeLine("scrolls");
                break;
            case CopyFrom:
                screen = other;
                break;
        }
        counts.push_back(screen.writes());
        for (const std::uint64_t count : counts) {
            std::uint32_t stamped = 0;
            for (int row = 1; row <= Screen::Rows; ++row) {
                if (screen.rowStamp(row) > count) stamped |= 1U << (row - 1);
            }
            ASSERT_EQ(screen.rowsWrittenSince(count), stamped)
                << "after step " << counts.size() - 1 << ", since " << count;
        }
    }
    // Written again as it stands: no row changes.
    const std::uint64_t before = screen.writes();
    screen.placeCursor(1, 1);
    screen.writeText("first");
    EXPECT_EQ(screen.rowsWrittenSince(before), 0U);
}

TEST(Screen, RowsWithOtherCellsHashApart) {
    Screen a;
    Screen b;
    b.placeCursor(1, 1);
    b.writeText("x");
    EXPECT_NE(a.rowHash(1), b.rowHash(1));
    b.placeCursor(1, 1);
    b.writeText(" ");
    EXPECT_EQ(a.rowHash(1), b.rowHash(1));  // written back: alike again
    b.setColor(TextColor::LightGrey, TextColor::Blue);
    b.placeCursor(1, 80);
    b.writeText(" ");
    EXPECT_NE(a.rowHash(1), b.rowHash(1));  // the colour alone
}

}  // namespace
}  // namespace vx::console
