#include "app/program.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "screens/thanks.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::app {
namespace {

namespace keys = console::keys;
using console::Screen;
using console::TextColor;

constexpr std::string_view kErrorLine = "..aye.. there a err0r?";
constexpr std::string_view kTitle = "a p p l i c a t i o n . g e n e r a t o r ";

// What the stand-in screens saw when the flow handed over to them.
struct Handover {
    int screen = -1;
    TextColor fg = TextColor::Black;
    TextColor bg = TextColor::Blue;
};
Handover handover;

template <int N>
void standIn(console::Console& console, forms::FileStore&) {
    handover = {N, console.screen().foreground(), console.screen().background()};
    console::endProgram();
}

DispatchTable standIns() {
    return {standIn<0>, standIn<1>, standIn<2>, standIn<3>, standIn<4>};
}

class Flow : public ::testing::Test {
  protected:
    void SetUp() override { handover = {}; }
    testing::TestConsole t;
};

struct ChoiceCase {
    std::vector<std::string_view> keys;
    int screen;
};

TEST_F(Flow, EachChoiceReachesItsScreenInWhiteOnBlack) {
    const std::vector<ChoiceCase> cases = {
        {{keys::Enter}, 1},
        {{keys::Down, keys::Enter}, 2},
        {{keys::Down, keys::Down, keys::Enter}, 3},
        {{keys::Up, keys::Enter}, 4},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        handover = {};
        testing::TestConsole run;
        for (const auto key : c.keys) run.keys.add(key);
        EXPECT_THROW(runProgram(run.console, run.files, standIns()), console::ProgramEnd);
        EXPECT_EQ(handover.screen, c.screen);
        EXPECT_EQ(handover.fg, TextColor::White);
        EXPECT_EQ(handover.bg, TextColor::Black);
    }
}

TEST_F(Flow, EscAtTheMenuEndsWithTitleAndMenuShowing) {
    t.keys.add({keys::Down, keys::Esc});
    EXPECT_THROW(runProgram(t.console, t.files), console::ProgramEnd);
    const Screen& screen = t.screen();
    EXPECT_EQ(testing::rowText(screen, 4).substr(20, kTitle.size()), kTitle);
    EXPECT_EQ(testing::rowText(screen, 17).substr(32, 10), "Artist App");
    EXPECT_EQ(testing::rowText(screen, 18).substr(32, 9), " Site App");
    EXPECT_EQ(screen.cell(18, 34).fg, TextColor::White);
    EXPECT_EQ(testing::rowText(screen, 20).substr(32, 10), "Quit 2 Dos");
    EXPECT_EQ(testing::rowText(screen, 1), std::string(80, ' '));
}

TEST_F(Flow, CursorStaysHiddenThroughTitleAndMenu) {
    t.keys.add({keys::Tab, keys::Left, "q", keys::Down, keys::Up, keys::Esc});
    EXPECT_THROW(runProgram(t.console, t.files), console::ProgramEnd);
    ASSERT_FALSE(t.display.frames.empty());
    for (const Screen& frame : t.display.frames) EXPECT_FALSE(frame.cursorShape().visible);
}

// With the shipped table, each form entry opens its own form: its name
// stands in the header, and its first field waits for keys.
struct FormChoice {
    std::vector<std::string_view> keys;
    std::string_view name;
    int column;
};

TEST_F(Flow, TheDefaultFormEntriesOpenTheirForms) {
    const std::vector<FormChoice> cases = {
        {{keys::Enter}, "artist application", 30},
        {{keys::Down, keys::Enter}, "site application", 29},
        {{keys::Down, keys::Down, keys::Enter}, "mod application", 29},
    };
    for (const FormChoice& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        testing::TestConsole run;
        for (const auto key : c.keys) run.keys.add(key);
        EXPECT_THROW(runProgram(run.console, run.files), testing::KeysExhausted);
        const auto at = static_cast<std::size_t>(c.column - 1);
        EXPECT_EQ(testing::rowText(run.screen(), 8).substr(at, c.name.size()), c.name);
        EXPECT_TRUE(run.screen().cursorShape().visible);
    }
}

TEST_F(Flow, TheQuitEntryIsTheThanksScreenFrameForFrame) {
    testing::TestConsole quit;
    testing::TestConsole thanks;
    for (testing::TestConsole* run : {&quit, &thanks}) run->keys.add(keys::Enter);
    EXPECT_THROW(choiceScreens[4](quit.console, quit.files), console::ProgramEnd);
    EXPECT_THROW(screens::showThanks(thanks.console), console::ProgramEnd);
    ASSERT_EQ(quit.display.frames.size(), thanks.display.frames.size());
    for (std::size_t i = 0; i < quit.display.frames.size(); ++i) {
        for (int row = 1; row <= Screen::Rows; ++row) {
            for (int column = 1; column <= Screen::Columns; ++column) {
                ASSERT_EQ(quit.display.frames[i].cell(row, column),
                          thanks.display.frames[i].cell(row, column))
                    << "frame " << i << " row " << row << " column " << column;
            }
        }
    }
    EXPECT_EQ(quit.pacer.pauses, thanks.pacer.pauses);
    EXPECT_TRUE(quit.files.files.empty());
}

// Where a failure leaves the cursor, and where the error line then stands.
struct TrapCase {
    const char* name;
    int row, column;          // the cursor when the failure happens
    int lineRow, lineColumn;  // where the error line ends up
    int cursorRow;            // and the cursor after it
};

void PrintTo(const TrapCase& c, std::ostream* out) {
    *out << c.name;
}

struct Trap {
    static inline TrapCase current{};
    static inline bool paintColours = false;
    static void failingForm(console::Console& console, forms::FileStore&) {
        if (paintColours) console.setColor(TextColor::Yellow, TextColor::Blue);
        console.placeCursor(current.row, current.column);
        throw console::RuntimeFailure("cannot create the file");
    }
};

class ErrorTrap : public ::testing::TestWithParam<TrapCase> {};

TEST_P(ErrorTrap, WritesItsLineWhereTheCursorStood) {
    const TrapCase& c = GetParam();
    Trap::current = c;
    Trap::paintColours = false;
    testing::TestConsole t;
    t.keys.add(keys::Enter);
    DispatchTable dispatch = standIns();
    dispatch[1] = Trap::failingForm;
    EXPECT_THROW(runProgram(t.console, t.files, dispatch), console::ProgramEnd);
    const Screen& screen = t.screen();
    const auto at = static_cast<std::size_t>(c.lineColumn - 1);
    EXPECT_EQ(testing::rowText(screen, c.lineRow).substr(at, kErrorLine.size()), kErrorLine);
    for (int column = c.lineColumn; column < c.lineColumn + 22; ++column) {
        EXPECT_EQ(screen.cell(c.lineRow, column).fg, TextColor::White);
        EXPECT_EQ(screen.cell(c.lineRow, column).bg, TextColor::Black);
    }
    EXPECT_EQ(screen.cursorRow(), c.cursorRow);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cursor, ErrorTrap,
                         ::testing::Values(TrapCase{"MidScreen", 10, 5, 10, 5, 11},
                                           TrapCase{"JustFitsTheRow", 10, 59, 10, 59, 11},
                                           TrapCase{"TooNearTheRowEnd", 10, 60, 11, 1, 12},
                                           TrapCase{"LastRowScrollsUp", 25, 3, 24, 3, 25},
                                           TrapCase{"LastRowTooNearItsEndScrollsTwice", 25, 70, 24,
                                                    1, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorTrapLine, ComesInTheColoursInForceOverWhatWasShowing) {
    Trap::current = {"", 12, 30, 12, 30, 13};
    Trap::paintColours = true;
    testing::TestConsole t;
    t.keys.add(keys::Enter);
    DispatchTable dispatch = standIns();
    dispatch[1] = Trap::failingForm;
    EXPECT_THROW(runProgram(t.console, t.files, dispatch), console::ProgramEnd);
    const Screen& screen = t.screen();
    EXPECT_EQ(testing::rowText(screen, 12).substr(29, 22), kErrorLine);
    EXPECT_EQ(screen.cell(12, 30).fg, TextColor::Yellow);
    EXPECT_EQ(screen.cell(12, 30).bg, TextColor::Blue);
    // The menu is still there: nothing was cleared first.
    EXPECT_EQ(testing::rowText(screen, 17).substr(32, 10), "Artist App");
}

TEST(ErrorTrapLine, CatchesEveryRunTimeFailureNotOnlyTheFileWriters) {
    testing::TestConsole t;
    t.keys.add(keys::Enter);
    DispatchTable dispatch = standIns();
    dispatch[1] = [](console::Console& console, forms::FileStore&) {
        console.placeCursor(12, 1);
        throw std::bad_alloc();
    };
    EXPECT_THROW(runProgram(t.console, t.files, dispatch), console::ProgramEnd);
    EXPECT_EQ(testing::rowText(t.screen(), 12).substr(0, 22), kErrorLine);
}

TEST(FlowEnds, ProgramEndAndTerminalGonePassTheTrapUntouched) {
    testing::TestConsole t;
    t.keys.add(keys::Enter);
    DispatchTable dispatch = standIns();
    dispatch[1] = [](console::Console&, forms::FileStore&) { throw console::TerminalGone{1}; };
    EXPECT_THROW(runProgram(t.console, t.files, dispatch), console::TerminalGone);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(testing::rowText(t.screen(), row).find("err0r"), std::string::npos);
    }
}

TEST(FlowEnds, AScreenThatComesBackStillEndsTheRun) {
    testing::TestConsole t;
    t.keys.add(keys::Enter);
    DispatchTable dispatch = standIns();
    dispatch[1] = [](console::Console&, forms::FileStore&) {};
    EXPECT_THROW(runProgram(t.console, t.files, dispatch), console::ProgramEnd);
}

}  // namespace
}  // namespace vx::app
