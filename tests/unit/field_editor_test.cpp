#include "forms/field_editor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::forms {
namespace {

using console::TextColor;
using testing::KeysExhausted;
using testing::TestConsole;
namespace keys = console::keys;

constexpr int Row = 12;
constexpr int Column = 23;

// A form's field: the cursor placed on its first column, the echo colour set.
struct Field {
    explicit Field(TextColor echo = TextColor::White, int row = Row, int column = Column)
        : row(row), column(column) {
        tc.console.setColor(echo);
        tc.console.placeCursor(row, column);
    }
    void type(const std::vector<std::string_view>& keys) {
        for (const auto key : keys) tc.keys.add(key);
    }
    // Runs the field until the keys run out, so its state between keys shows.
    void readUnfinished(int maxLength, FieldMode mode) {
        EXPECT_THROW(readField(tc.console, maxLength, mode), KeysExhausted);
    }
    std::string shown(int width) const {
        return testing::rowText(tc.screen(), row)
            .substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(width));
    }
    const console::Cell& cell(int offset) const { return tc.screen().cell(row, column + offset); }

    TestConsole tc;
    int row;
    int column;
};

// ---------------------------------------------------------------------------
// Typed keys -> the text returned, what the row shows, and where the cursor
// stands before Enter.

struct TypingCase {
    const char* name;
    FieldMode mode;
    int maxLength;
    std::vector<std::string_view> keys;
    std::string result;
    std::string shown;  // the field's cells from its first column
};

void PrintTo(const TypingCase& c, std::ostream* out) {
    *out << c.name;
}

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, ReturnsTextShowsItAndEndsTheRow) {
    const TypingCase& c = GetParam();
    Field field;
    field.type(c.keys);
    field.tc.keys.add(keys::Enter);

    EXPECT_EQ(readField(field.tc.console, c.maxLength, c.mode), c.result);
    EXPECT_EQ(field.shown(static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(field.tc.console.cursorRow(), Row + 1);
    EXPECT_EQ(field.tc.console.cursorColumn(), 1);
}

TEST_P(Typing, LeavesTheCursorBehindTheText) {
    const TypingCase& c = GetParam();
    Field field;
    field.type(c.keys);
    field.readUnfinished(c.maxLength, c.mode);

    EXPECT_EQ(field.tc.console.cursorRow(), Row);
    EXPECT_EQ(field.tc.console.cursorColumn(), Column + static_cast<int>(c.result.size()));
}

constexpr auto Bs = keys::Backspace;
constexpr FieldMode OutOfRange{9};
constexpr FieldMode Negative{-1};
// Keys with two readings, as a CP437 terminal's decoder gives UTF-8 typed by
// a caller whose board converts only what we send: ë, and the line ─.
constexpr std::string_view Ediaeresis = "\x89\xc3\xab";
constexpr std::string_view Line = "\xc4\xe2\x94\x80";

INSTANTIATE_TEST_SUITE_P(
    Cases, Typing,
    ::testing::Values(
        TypingCase{"Empty", FieldMode::Any, 5, {}, "", "     "},
        TypingCase{"JohnSmith",
                   FieldMode::Capitalised,
                   28,
                   {"j", "O", "H", "N", " ", "s", "M", "I", "T", "H"},
                   "John Smith",
                   "John Smith "},
        TypingCase{"ErasedSpaceNoLongerCounts",
                   FieldMode::Capitalised,
                   28,
                   {"a", "b", " ", Bs, "c"},
                   "Abc",
                   "Abc  "},
        TypingCase{"CapitalAgainAfterErasingAll",
                   FieldMode::Capitalised,
                   28,
                   {"J", "o", Bs, Bs, "j"},
                   "J",
                   "J  "},
        TypingCase{"CapitalisedLeavesDigitsAndSpaces",
                   FieldMode::Capitalised,
                   28,
                   {" ", "x", "2", "Y", " ", " ", "z"},
                   " X2y  Z",
                   " X2y  Z"},
        TypingCase{"Maximum", FieldMode::Any, 2, {"a", "b", "c"}, "ab", "ab "},
        TypingCase{
            "RoomAgainAfterBackspace", FieldMode::Any, 2, {"a", "b", "c", Bs, "c"}, "ac", "ac "},
        TypingCase{"SpaceAtMaximum", FieldMode::Any, 2, {"a", "b", " "}, "ab", "ab "},
        TypingCase{"SpacesKept", FieldMode::Any, 6, {" ", "a", " ", " "}, " a  ", " a    "},
        TypingCase{"BackspaceOnEmpty", FieldMode::Any, 5, {Bs, Bs, "a"}, "a", "a    "},
        TypingCase{"BackspaceErasesAll", FieldMode::Any, 5, {"a", "b", Bs, Bs, Bs}, "", "     "},
        TypingCase{"ExtendedKeysIgnored",
                   FieldMode::Any,
                   5,
                   {"a", keys::Left, keys::Up, keys::Home, keys::Delete, keys::F1, keys::F12, "b"},
                   "ab",
                   "ab   "},
        TypingCase{"ControlCodesIgnored",
                   FieldMode::Any,
                   5,
                   {"\x01", "\x07", "\x0a", "\x1f", "a"},
                   "a",
                   "a    "},
        TypingCase{"DelAndCodePageAccepted",
                   FieldMode::Any,
                   5,
                   {"\x7f", "\x80", "\xe1", "\xff"},
                   "\x7f\x80\xe1\xff",
                   "\x7f\x80\xe1\xff "},
        TypingCase{"CodePageLettersKeepTheirCase",
                   FieldMode::Upper,
                   5,
                   {"\x84", "\x8e", "a"},
                   "\x84\x8e"
                   "A",
                   "\x84\x8e"
                   "A  "},
        TypingCase{
            "Upper", FieldMode::Upper, 8, {"a", "B", "1", " ", "z", "!"}, "AB1 Z!", "AB1 Z!  "},
        TypingCase{
            "Lower", FieldMode::Lower, 8, {"a", "B", "1", " ", "Z", "!"}, "ab1 z!", "ab1 z!  "},
        TypingCase{"Digits",
                   FieldMode::Digits,
                   2,
                   {"a", "1", " ", ".", "\x7f", "\xb0", "2", "3"},
                   "12",
                   "12 "},
        TypingCase{"UpperNoDigits",
                   FieldMode::UpperNoDigits,
                   8,
                   {"a", "1", "B", " ", "c", "\x7f"},
                   "AB C\x7f",
                   "AB C\x7f   "},
        TypingCase{"LowerNoDigits",
                   FieldMode::LowerNoDigits,
                   8,
                   {"A", "1", "b", " ", "C", "\x80"},
                   "ab c\x80",
                   "ab c\x80   "},
        TypingCase{
            "YesNo", FieldMode::YesNo, 3, {"x", "1", " ", "\x7f", "y", "n", "N"}, "YNN", "YNN "},
        TypingCase{"YesNoFull", FieldMode::YesNo, 1, {"y", "n", "Y"}, "Y", "Y "},
        TypingCase{"ModeOutOfRange",
                   OutOfRange,
                   8,
                   {"a", "B", "1", " ", "\x7f"},
                   "aB1 \x7f",
                   "aB1 \x7f   "},
        TypingCase{"NegativeMode", Negative, 8, {"a", "B", "1", " "}, "aB1 ", "aB1     "},
        TypingCase{"NoRoomAtAll", FieldMode::Any, 0, {"a", " ", Bs}, "", "  "},
        TypingCase{"TwoReadingsGiveTheCharacter",
                   FieldMode::Capitalised,
                   28,
                   {"z", "o", Ediaeresis, " ", Line},
                   "Zo\x89 \xc4",
                   "Zo\x89 \xc4 "},
        TypingCase{"TwoReadingsInTheLastPlaceLeaveNoHalf",
                   FieldMode::Lower,
                   2,
                   {"z", Ediaeresis, Ediaeresis, "x"},
                   "z\x89",
                   "z\x89 "},
        TypingCase{
            "TwoReadingsBackspacedAsOne", FieldMode::Any, 3, {Ediaeresis, Bs, "a"}, "a", "a  "},
        TypingCase{"TwoReadingsWhereNeitherIsTaken",
                   FieldMode::Digits,
                   3,
                   {"1", Ediaeresis, Line, "2"},
                   "12",
                   "12 "},
        TypingCase{"TwoReadingsInAYesNoField", FieldMode::YesNo, 2, {Line, "y"}, "Y", "Y  "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The filter alone: each mode against one row of characters.

struct FilterCase {
    FieldMode mode;
    std::string_view expected;  // per input character; '~' where the mode rejects it
};

constexpr std::string_view FilterInput = "aZ5 !\x7f\x80\xff";

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, ActsOnEachCharacter) {
    const FilterCase& c = GetParam();
    ASSERT_EQ(c.expected.size(), FilterInput.size());
    for (std::size_t i = 0; i < FilterInput.size(); ++i) {
        const std::optional<char> got = filterKey(c.mode, FilterInput[i], "xy");
        const std::optional<char> want =
            c.expected[i] == '~' ? std::nullopt : std::optional<char>(c.expected[i]);
        EXPECT_EQ(got, want) << "mode " << static_cast<int>(c.mode) << ", input byte "
                             << static_cast<int>(static_cast<unsigned char>(FilterInput[i]));
    }
}

std::string modeName(const ::testing::TestParamInfo<FilterCase>& info) {
    constexpr std::string_view names[] = {"Any",           "Upper",         "Lower", "Digits",
                                          "UpperNoDigits", "LowerNoDigits", "YesNo", "Capitalised"};
    const int mode = static_cast<int>(info.param.mode);
    if (mode >= 0 && mode <= 7) return std::string(names[mode]);
    return mode < 0 ? "OutOfRangeMinus" + std::to_string(-mode)
                    : "OutOfRange" + std::to_string(mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Filter,
    ::testing::Values(FilterCase{FieldMode::Any, "aZ5 !\x7f\x80\xff"},
                      FilterCase{FieldMode::Upper, "AZ5 !\x7f\x80\xff"},
                      FilterCase{FieldMode::Lower, "az5 !\x7f\x80\xff"},
                      FilterCase{FieldMode::Digits, "~~5~~~~~"},
                      FilterCase{FieldMode::UpperNoDigits, "AZ~ !\x7f\x80\xff"},
                      FilterCase{FieldMode::LowerNoDigits, "az~ !\x7f\x80\xff"},
                      FilterCase{FieldMode::YesNo, "~~~~~~~~"},
                      FilterCase{FieldMode::Capitalised, "az5 !\x7f\x80\xff"},
                      FilterCase{FieldMode{8}, "aZ5 !\x7f\x80\xff"},
                      FilterCase{FieldMode{-3}, "aZ5 !\x7f\x80\xff"}),
    modeName);

TEST(Filter, YesNoTakesOnlyYAndN) {
    for (const char ch : std::string_view("yYnN")) {
        EXPECT_EQ(filterKey(FieldMode::YesNo, ch, ""), ch == 'y' || ch == 'Y' ? 'Y' : 'N');
    }
}

TEST(Filter, CapitalisedLooksAtTheTextSoFar) {
    struct Case {
        std::string_view textSoFar;
        char ch;
        char expected;
    };
    const Case cases[] = {
        {"", 'j', 'J'},      {"", 'J', 'J'},       {"J", 'O', 'o'},      {"Jo", 'h', 'h'},
        {"John ", 's', 'S'}, {"John  ", 'S', 'S'}, {"John S", 'M', 'm'}, {"", '5', '5'},
        {"5", 'a', 'a'},     {"", '\x81', '\x81'}, {"ab ", ' ', ' '},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filterKey(FieldMode::Capitalised, c.ch, c.textSoFar), c.expected)
            << "after \"" << c.textSoFar << "\" typing " << c.ch;
    }
}

// ---------------------------------------------------------------------------
// Colours, cursor and the way out.

TEST(FieldEcho, CharactersInTheCallersColoursSpacesAndErasuresInDarkGrey) {
    Field field(TextColor::Yellow);
    field.tc.console.setColor(TextColor::Yellow, TextColor::Blue);
    field.type({"a", " ", "b", "c", Bs, keys::Enter});

    EXPECT_EQ(readField(field.tc.console, 10, FieldMode::Any), "a b");
    // After a blank the echo goes on in white, not in the caller's colour.
    EXPECT_EQ(field.cell(0), (console::Cell{'a', TextColor::Yellow, TextColor::Blue}));
    EXPECT_EQ(field.cell(1), (console::Cell{' ', TextColor::DarkGrey, TextColor::Blue}));
    EXPECT_EQ(field.cell(2), (console::Cell{'b', TextColor::White, TextColor::Blue}));
    EXPECT_EQ(field.cell(3), (console::Cell{' ', TextColor::DarkGrey, TextColor::Blue}));
    EXPECT_EQ(field.tc.screen().foreground(), TextColor::White);
    EXPECT_EQ(field.tc.screen().background(), TextColor::Blue);
}

TEST(FieldEcho, ForegroundLeftInForceOnReturn) {
    struct Case {
        const char* name;
        FieldMode mode;
        std::vector<std::string_view> keys;
        TextColor expected;
    };
    const Case cases[] = {
        {"only characters", FieldMode::Any, {"a", "b"}, TextColor::Yellow},
        {"a space", FieldMode::Any, {"a", " "}, TextColor::White},
        {"an erasure", FieldMode::Any, {"a", Bs}, TextColor::White},
        {"Backspace on empty writes nothing", FieldMode::Any, {Bs, "a"}, TextColor::Yellow},
        {"a space past the maximum writes nothing",
         FieldMode::Any,
         {"a", "b", "c", " "},
         TextColor::Yellow},
        {"a rejected space writes nothing", FieldMode::Digits, {"1", " "}, TextColor::Yellow},
    };
    for (const Case& c : cases) {
        Field field(TextColor::Yellow);
        field.type(c.keys);
        field.tc.keys.add(keys::Enter);
        readField(field.tc.console, 3, c.mode);
        EXPECT_EQ(field.tc.screen().foreground(), c.expected) << c.name;
    }
}

TEST(FieldCursor, ShownWithTheFieldShapeAndLeftShown) {
    Field field;
    field.tc.console.hideCursor();
    field.type({"a"});
    field.readUnfinished(5, FieldMode::Any);
    const console::CursorShape whileReading = field.tc.screen().cursorShape();
    EXPECT_EQ(whileReading, (console::CursorShape{true, 3, 4}));

    Field done;
    done.type({"a", keys::Enter});
    readField(done.tc.console, 5, FieldMode::Any);
    EXPECT_EQ(done.tc.screen().cursorShape(), (console::CursorShape{true, 3, 4}));
}

TEST(FieldCursor, EachEchoIsShownBeforeTheNextKeyIsRead) {
    Field field;
    field.type({"a", "b", keys::Enter});
    readField(field.tc.console, 5, FieldMode::Any);

    const auto& frames = field.tc.display.frames;
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[1].cell(Row, Column).ch, 'a');
    EXPECT_EQ(frames[1].shownCursorColumn(), Column + 1);
    EXPECT_EQ(frames[2].cell(Row, Column + 1).ch, 'b');
}

TEST(FieldEnd, TabEndsLikeEnter) {
    Field field;
    field.type({"a", "b", keys::Tab, "c"});
    EXPECT_EQ(readField(field.tc.console, 5, FieldMode::Any), "ab");
    EXPECT_EQ(field.tc.console.cursorRow(), Row + 1);
    EXPECT_EQ(field.tc.console.cursorColumn(), 1);
    EXPECT_EQ(field.tc.keys.waiting(), 1U);  // the next field's key is left alone
}

TEST(FieldEnd, OnTheLastRowTheRowEndScrolls) {
    Field field(TextColor::White, 25, Column);
    field.type({"a", "b", keys::Enter});
    EXPECT_EQ(readField(field.tc.console, 5, FieldMode::Any), "ab");
    EXPECT_EQ(testing::rowText(field.tc.screen(), 24).substr(Column - 1, 2), "ab");
    EXPECT_EQ(field.tc.console.cursorRow(), 25);
    EXPECT_EQ(field.tc.console.cursorColumn(), 1);
}

TEST(FieldEnd, FieldEndingInColumn80ErasesItsOwnLastCell) {
    Field field(TextColor::White, Row, 79);
    field.type({"a", "b", Bs});
    field.readUnfinished(2, FieldMode::Any);
    EXPECT_EQ(field.cell(1), (console::Cell{' ', TextColor::DarkGrey, TextColor::Black}));
    EXPECT_EQ(field.cell(0).ch, 'a');
    EXPECT_EQ(field.tc.console.cursorRow(), Row);
    EXPECT_EQ(field.tc.console.cursorColumn(), 80);

    field.type({"c", keys::Enter});
    EXPECT_EQ(readField(field.tc.console, 2, FieldMode::Any), "c");
}

TEST(FieldEnd, EscGoesToTheAbandonScreenAndNeverReturns) {
    for (const FieldMode mode : {FieldMode::Any, FieldMode::Digits, FieldMode::Capitalised}) {
        Field field;
        // The Enter is for the abandon screen, which ends the run on it.
        field.type({"1", keys::Esc, keys::Enter});
        EXPECT_THROW(readField(field.tc.console, 5, mode), console::ProgramEnd);
    }
}

}  // namespace
}  // namespace vx::forms
