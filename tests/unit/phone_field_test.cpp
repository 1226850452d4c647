#include "forms/phone_field.hpp"

#include <gtest/gtest.h>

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

constexpr int Row = 11;
constexpr int Column = 23;
constexpr auto Bs = keys::Backspace;

// The voice number's field as a form prepares it: dark-grey dots in the two
// separator columns, the cursor on the first column, the echo colour set.
struct PhoneField {
    explicit PhoneField(TextColor echo = TextColor::White) {
        tc.console.setColor(TextColor::DarkGrey);
        tc.console.placeCursor(Row, Column + 3);
        tc.console.writeText(".");
        tc.console.placeCursor(Row, Column + 7);
        tc.console.writeText(".");
        tc.console.setColor(echo);
        tc.console.placeCursor(Row, Column);
    }
    void type(const std::vector<std::string_view>& keys) {
        for (const auto key : keys) tc.keys.add(key);
    }
    std::string shown() const { return testing::rowText(tc.screen(), Row).substr(Column - 1, 12); }
    const console::Cell& cell(int offset) const { return tc.screen().cell(Row, Column + offset); }

    TestConsole tc;
};

struct PhoneCase {
    const char* name;
    std::vector<std::string_view> keys;
    std::string result;
    std::string shown;         // the twelve columns from the field's first
    std::vector<int> columns;  // the cursor's offset from the first column after each key
};

void PrintTo(const PhoneCase& c, std::ostream* out) {
    *out << c.name;
}

class PhoneTyping : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(PhoneTyping, ReturnsTheNumberShowsTheDigitsAndStepsTheCursor) {
    const PhoneCase& c = GetParam();
    ASSERT_EQ(c.columns.size(), c.keys.size());
    PhoneField field;
    field.type(c.keys);
    field.tc.keys.add(keys::Enter);

    EXPECT_EQ(readPhoneField(field.tc.console), c.result);
    EXPECT_EQ(field.shown(), c.shown);
    EXPECT_EQ(field.tc.console.cursorRow(), Row + 1);
    EXPECT_EQ(field.tc.console.cursorColumn(), 1);

    // Each key is read after the screen is shown, so frame k is the field
    // after k keys.
    const auto& frames = field.tc.display.frames;
    ASSERT_EQ(frames.size(), c.keys.size() + 1);
    EXPECT_EQ(frames[0].shownCursorColumn(), Column);
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
        EXPECT_EQ(frames[k + 1].shownCursorRow(), Row) << "after key " << k + 1;
        EXPECT_EQ(frames[k + 1].shownCursorColumn(), Column + c.columns[k])
            << "after key " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneTyping,
    ::testing::Values(PhoneCase{"TenDigits",
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
                                "(123)456-7890",
                                "123.456.7890",
                                {1, 2, 4, 5, 6, 8, 9, 10, 11, 12}},
                      PhoneCase{"NoDigits", {}, "()-", "   .   .    ", {}},
                      PhoneCase{"TwoDigits", {"1", "2"}, "(12)-12", "12 .   .    ", {1, 2}},
                      PhoneCase{"FiveDigits",
                                {"1", "2", "3", "4", "5"},
                                "(123)45-2345",
                                "123.45 .    ",
                                {1, 2, 4, 5, 6}},
                      PhoneCase{"SevenDigits",
                                {"1", "2", "3", "4", "5", "6", "7"},
                                "(123)456-4567",
                                "123.456.7   ",
                                {1, 2, 4, 5, 6, 8, 9}},
                      PhoneCase{"EleventhDigitDropped",
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "5"},
                                "(123)456-7890",
                                "123.456.7890",
                                {1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 12}},
                      PhoneCase{"BackspaceOverTheFirstSeparator",
                                {"1", "2", "3", Bs, "9"},
                                "(129)-129",
                                "129.   .    ",
                                {1, 2, 4, 2, 4}},
                      PhoneCase{"BackspaceOverTheSecondSeparator",
                                {"1", "2", "3", "4", "5", "6", Bs},
                                "(123)45-2345",
                                "123.45 .    ",
                                {1, 2, 4, 5, 6, 8, 6}},
                      PhoneCase{"BackspaceInsideAGroup",
                                {"1", "2", "3", "4", "5", Bs, "7"},
                                "(123)47-2347",
                                "123.47 .    ",
                                {1, 2, 4, 5, 6, 5, 6}},
                      PhoneCase{"BackspaceAfterTen",
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", Bs, "1"},
                                "(123)456-7891",
                                "123.456.7891",
                                {1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 11, 12}},
                      PhoneCase{"BackspaceToEmpty",
                                {"1", "2", "3", "4", Bs, Bs, Bs, Bs},
                                "()-",
                                "   .   .    ",
                                {1, 2, 4, 5, 4, 2, 1, 0}},
                      PhoneCase{
                          "BackspaceOnEmpty", {Bs, Bs, "1"}, "(1)-1", "1  .   .    ", {0, 0, 1}},
                      PhoneCase{"OtherKeysIgnored",
                                {"1", "a", " ", "-", keys::Left, keys::Right, keys::F1,
                                 keys::Delete, "\x01", "\x7f", "\xb3", "\x89\xc3\xab", "2"},
                                "(12)-12",
                                "12 .   .    ",
                                {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhoneEcho, DigitsInTheCallersColourDotsKeptErasuresInDarkGrey) {
    PhoneField field(TextColor::Yellow);
    field.type({"1", "2", "3", "4", "5", "6", Bs, Bs, Bs, Bs, "7", "8", keys::Enter});
    EXPECT_EQ(readPhoneField(field.tc.console), "(127)8-1278");

    // The digits typed after an erasure come out in white, set after the blank.
    EXPECT_EQ(field.cell(0), (console::Cell{'1', TextColor::Yellow, TextColor::Black}));
    EXPECT_EQ(field.cell(1), (console::Cell{'2', TextColor::Yellow, TextColor::Black}));
    EXPECT_EQ(field.cell(2), (console::Cell{'7', TextColor::White, TextColor::Black}));
    EXPECT_EQ(field.cell(4), (console::Cell{'8', TextColor::White, TextColor::Black}));
    EXPECT_EQ(field.cell(5), (console::Cell{' ', TextColor::DarkGrey, TextColor::Black}));
    EXPECT_EQ(field.cell(6), (console::Cell{' ', TextColor::DarkGrey, TextColor::Black}));
    for (const int separator : {3, 7}) {
        EXPECT_EQ(field.cell(separator),
                  (console::Cell{'.', TextColor::DarkGrey, TextColor::Black}));
    }
    EXPECT_EQ(field.tc.screen().foreground(), TextColor::White);
}

TEST(PhoneEcho, ForegroundLeftInForceOnReturn) {
    struct Case {
        const char* name;
        std::vector<std::string_view> keys;
        TextColor expected;
    };
    const Case cases[] = {
        {"digits only", {"1", "2", "3", "4"}, TextColor::Yellow},
        {"an erasure", {"1", Bs}, TextColor::White},
        {"Backspace on empty writes nothing", {Bs, "1"}, TextColor::Yellow},
    };
    for (const Case& c : cases) {
        PhoneField field(TextColor::Yellow);
        field.type(c.keys);
        field.tc.keys.add(keys::Enter);
        readPhoneField(field.tc.console);
        EXPECT_EQ(field.tc.screen().foreground(), c.expected) << c.name;
    }
}

TEST(PhoneCursor, ShownWithTheFieldShapeAndLeftShown) {
    PhoneField field;
    field.tc.console.hideCursor();
    field.type({"1", keys::Enter});
    readPhoneField(field.tc.console);
    EXPECT_EQ(field.tc.screen().cursorShape(), (console::CursorShape{true, 3, 4}));
}

TEST(PhoneEnd, TabEndsLikeEnter) {
    PhoneField field;
    field.type({"5", "5", "5", keys::Tab, "1"});
    EXPECT_EQ(readPhoneField(field.tc.console), "(555)-555");
    EXPECT_EQ(field.tc.console.cursorRow(), Row + 1);
    EXPECT_EQ(field.tc.console.cursorColumn(), 1);
    EXPECT_EQ(field.tc.keys.waiting(), 1U);  // the next field's key is left alone
}

TEST(PhoneEnd, WaitsForKeysWithoutEndingOnItsOwn) {
    PhoneField field;
    field.type({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1"});
    EXPECT_THROW(readPhoneField(field.tc.console), KeysExhausted);
}

TEST(PhoneEnd, EscGoesToTheAbandonScreenAndNeverReturns) {
    PhoneField field;
    // The Enter is for the abandon screen, which ends the run on it.
    field.type({"1", "2", keys::Esc, keys::Enter});
    EXPECT_THROW(readPhoneField(field.tc.console), console::ProgramEnd);
}

TEST(PhoneFormat, SlicesTakeWhatExists) {
    struct Case {
        std::string_view digits;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", "()-"},
        {"1", "(1)-1"},
        {"123", "(123)-123"},
        {"1234", "(123)4-1234"},
        {"123456", "(123)456-3456"},
        {"12345678", "(123)456-5678"},
        {"1234567890", "(123)456-7890"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatPhoneNumber(c.digits), c.expected) << c.digits;
}

}  // namespace
}  // namespace vx::forms
