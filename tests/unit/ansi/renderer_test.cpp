#include "ansi/renderer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/support/busy_screen.hpp"

namespace vx::ansi {
namespace {

using namespace std::string_literals;
using namespace cp437::literals;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A terminal that already shows a blank screen with the cursor hidden, so
// that each test sees only the bytes of its own change.
class RendererTest : public ::testing::Test {
  protected:
    void start(Encoding encoding = Encoding::Utf8, ColorMode colors = ColorMode::Bright,
               int rows = 25, Blanking blanking = Blanking::Spaces) {
        renderer =
            Renderer(TerminalProfile{.encoding = encoding, .colors = colors, .blanking = blanking});
        renderer.setSize(rows, 80);
        screen = Screen{};
        screen.hideCursor();
        renderer.render(screen);
    }
    void SetUp() override { start(); }

    void write(int row, int column, std::string_view text) {
        screen.placeCursor(row, column);
        screen.writeText(text);
    }

    Renderer renderer{TerminalProfile{}};
    Screen screen;
};

TEST_F(RendererTest, FirstFrameWithSpacesClearsAndPaintsEveryCellOnce) {
    Renderer fresh(TerminalProfile{.encoding = Encoding::Utf8, .colors = ColorMode::Bright});
    const std::string row(80, ' ');
    EXPECT_EQ(fresh.render(screen),
              "\x1b[0m\x1b[2J\x1b[?25l\x1b[H\x1b[0;37;40m" + repeat(row + "\r\n", 24) + row);
}

TEST_F(RendererTest, FirstFrameWithErasesClearsInBlackAndPaintsOnlyText) {
    Renderer fresh(TerminalProfile{
        .encoding = Encoding::Utf8, .colors = ColorMode::Bright, .blanking = Blanking::Erase});
    write(3, 5, "hi");
    screen.placeCursor(25, 1);
    EXPECT_EQ(fresh.render(screen), "\x1b[0;37;40m\x1b[2J\x1b[?25l\x1b[3;5Hhi");
}

TEST_F(RendererTest, UnchangedScreenSendsNothing) {
    EXPECT_EQ(renderer.render(screen), "");
}

TEST_F(RendererTest, OneCellSendsOnePlacementAndTheCharacter) {
    write(5, 10, "X");
    EXPECT_EQ(renderer.render(screen), "\x1b[5;10HX");
}

// Rows painted before are remembered; a row brought to the same cells again
// from another cursor place or other colours in force must not get the bytes
// it got then.
TEST_F(RendererTest, ARowPaintedAgainFromAnotherStateIsPaintedAnew) {
    const auto frame = [&](std::string_view text, TextColor color) {
        screen.setColor(color);
        write(5, 10, text);
        return renderer.render(screen);
    };
    EXPECT_EQ(frame("ab", TextColor::LightGrey), "\x1b[5;10Hab");
    for (int cycle = 0; cycle < 3; ++cycle) {  // remembered, then taken from memory
        EXPECT_EQ(frame("cd", TextColor::LightGrey), "\b\bcd");
        EXPECT_EQ(frame("ab", TextColor::LightGrey), "\b\bab");
    }
    // The cursor stands elsewhere now.
    write(9, 40, "x");
    EXPECT_EQ(renderer.render(screen), "\x1b[9;40Hx");
    EXPECT_EQ(frame("cd", TextColor::LightGrey), "\x1b[5;10Hcd");
    // Other colours in force.
    screen.setColor(TextColor::Yellow);
    write(9, 40, "y");
    EXPECT_EQ(renderer.render(screen), "\x1b[9;40H\x1b[93my");
    EXPECT_EQ(frame("ab", TextColor::LightGrey), "\x1b[5;10H\x1b[37mab");
}

// A renderer handed the same screen again looks only at the rows it wrote
// since; one handed a fresh copy each time compares every row. Both must
// send the same bytes, whichever screen comes and however it changed.
TEST(RendererRows, WrittenRowsSendWhatComparedRowsSend) {
    enum Step { Write, WriteOther, ShowOther, Scroll, Clear, Cursor, Forget };
    const std::vector<Step> steps = {Write,     Write,  ShowOther, Write,  WriteOther,
                                     ShowOther, Scroll, Write,     Cursor, Write,
                                     Forget,    Clear,  Write};
    const TerminalProfile profile{.encoding = Encoding::Utf8,
                                  .colors = ColorMode::Bright,
                                  .blanking = Blanking::Erase,
                                  .repeat = Repeat::Rep};
    Renderer stamped(profile);
    Renderer compared(profile);
    Screen screen;
    Screen other;
    other.placeCursor(12, 30);
    other.writeText("elsewhere");
    int n = 0;
    for (const Step step : steps) {
        const std::string text = "step " + std::to_string(n++);
        const Screen* shown = &screen;
        switch (step) {
            case Write:
                screen.setColor(static_cast<TextColor>(n % 16));
                screen.placeCursor(2 + n % 7, 5 + n);
                screen.writeText(text);
                break;
            case WriteOther:
                other.placeCursor(12, 30);
                other.writeText(text);
                shown = &other;
                break;
            case ShowOther:
                shown = &other;
                break;
            case Scroll:
                screen.placeCursor(25, 1);
                screen.writeLine(text);
                break;
            case Clear:
                screen.clear();
                break;
            case Cursor:
                screen.showCursor(6, 7);
                screen.placeCursor(4, 20);
                break;
            case Forget:
                stamped.forget();
                compared.forget();
                break;
        }
        const Screen copy(*shown);
        EXPECT_EQ(stamped.render(*shown), compared.render(copy)) << "step " << n;
    }
}

TEST_F(RendererTest, ColoursAreSentOnlyWhenTheyChange) {
    screen.setColor(TextColor::Yellow, TextColor::Blue);
    write(5, 10, "A");
    EXPECT_EQ(renderer.render(screen), "\x1b[5;10H\x1b[93;44mA");
    write(7, 1, "B");  // same colours: no SGR
    EXPECT_EQ(renderer.render(screen), "\r\n\nB");
    screen.setColor(TextColor::LightRed);  // foreground alone
    write(7, 2, "C");
    EXPECT_EQ(renderer.render(screen), "\x1b[91mC");
    screen.setColor(TextColor::LightRed, TextColor::Brown);  // background alone
    write(7, 3, "D");
    EXPECT_EQ(renderer.render(screen), "\x1b[43mD");
}

TEST_F(RendererTest, ShortGapIsRewrittenLongGapIsSkipped) {
    write(3, 10, "X");
    write(3, 12, "Y");  // column 11 unchanged, same colours: one space is cheaper
    write(3, 20, "Z");  // seven unchanged cells: a cursor motion
    EXPECT_EQ(renderer.render(screen), "\x1b[3;10HX Y\x1b[7CZ");
}

TEST_F(RendererTest, GapInOtherColoursIsSkippedNotRewritten) {
    screen.setColor(TextColor::White, TextColor::Red);
    write(3, 11, "o");
    renderer.render(screen);
    screen.setColor(TextColor::LightGrey, TextColor::Black);
    write(3, 10, "X");
    write(3, 12, "Y");
    EXPECT_EQ(renderer.render(screen), "\b\b\x1b[37;40mX\x1b[CY");
}

struct RepeatCase {
    const char* name;
    Repeat repeat;
    int column;
    std::string text;      // written on row 3 from `column`
    std::string expected;  // the frame
};

class RendererRepeat : public ::testing::TestWithParam<RepeatCase> {};

// REP only where the terminal repeats and it is shorter, and never into the
// last column.
TEST_P(RendererRepeat, RunsOfOneCharacterGoOutOnceWhereShorter) {
    const RepeatCase& c = GetParam();
    Renderer renderer(TerminalProfile{.encoding = Encoding::Utf8,
                                      .colors = ColorMode::Bright,
                                      .blanking = Blanking::Spaces,
                                      .repeat = c.repeat});
    Screen screen;
    screen.hideCursor();
    renderer.render(screen);
    screen.placeCursor(3, c.column);
    screen.writeText(c.text);
    screen.placeCursor(1, 1);
    EXPECT_EQ(renderer.render(screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Repeat, RendererRepeat,
    ::testing::Values(
        RepeatCase{"Blocks", Repeat::Rep, 10, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",
                   "\x1b[3;10H\u2588\x1b[7b"},
        RepeatCase{"NotWhereTheTerminalDoesNotRepeat", Repeat::Never, 10, "\xDB\xDB\xDB",
                   "\x1b[3;10H\u2588\u2588\u2588"},
        RepeatCase{"ShortAsciiRunAsItIs", Repeat::Rep, 10, "xxxx", "\x1b[3;10Hxxxx"},
        RepeatCase{"LongAsciiRun", Repeat::Rep, 10, "xxxxxxxxxx", "\x1b[3;10Hx\x1b[9b"},
        RepeatCase{"EachCharacterItsOwnRun", Repeat::Rep, 10, "\xDB\xDB\xDB\xDB\xDF\xDF\xDF\xDF",
                   "\x1b[3;10H\u2588\x1b[3b\u2580\x1b[3b"},
        RepeatCase{"NeverIntoTheLastColumn", Repeat::Rep, 75, "\xDB\xDB\xDB\xDB\xDB\xDB",
                   "\x1b[3;75H\u2588\x1b[4b\u2588"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererTest, NextRowStartsWithCrLf) {
    write(3, 80, "A");
    write(4, 1, "B");
    EXPECT_EQ(renderer.render(screen), "\x1b[3;80HA\r\nB");
}

TEST_F(RendererTest, BottomRightCellIsPlacedAndNeverFollowedByAMotionOffScreen) {
    write(25, 80, "Z");
    screen.placeCursor(1, 1);
    EXPECT_EQ(renderer.render(screen), "\r\x1b[79CZ");
    // The cursor after column 80 is unknown: showing it there places it anew.
    screen.placeCursor(25, 80);
    screen.showCursor(3, 4);
    EXPECT_EQ(renderer.render(screen), "\r\x1b[79C\x1b[4 q\x1b[?25h");
}

TEST_F(RendererTest, TwentyFourRowTerminalNeverSeesRowTwentyFive) {
    start(Encoding::Utf8, ColorMode::Bright, 24);
    write(25, 1, "hidden");
    EXPECT_EQ(renderer.render(screen), "");
    screen.showCursor(3, 4);  // standing on row 25: stays hidden
    EXPECT_EQ(renderer.render(screen), "");
    screen.hideCursor();
    write(24, 80, "!");
    screen.placeCursor(1, 1);
    EXPECT_EQ(renderer.render(screen), "\r\x1b[79C!");
}

TEST_F(RendererTest, TwentyFourRowRepaintEndsOnRowTwentyFour) {
    Renderer small(TerminalProfile{.encoding = Encoding::Utf8, .colors = ColorMode::Bright});
    small.setSize(24, 80);
    const std::string bytes = small.render(screen);
    const std::string row(80, ' ');
    EXPECT_EQ(bytes, "\x1b[0m\x1b[2J\x1b[?25l\x1b[H\x1b[0;37;40m" + repeat(row + "\r\n", 23) + row);
}

TEST_F(RendererTest, CursorShapeAndVisibility) {
    screen.placeCursor(10, 20);
    screen.showCursor(3, 4);
    EXPECT_EQ(renderer.render(screen), "\x1b[10;20H\x1b[4 q\x1b[?25h");
    screen.placeCursor(10, 25);  // the cheapest motion
    EXPECT_EQ(renderer.render(screen), "\x1b[5C");
    screen.placeCursor(9, 25);
    EXPECT_EQ(renderer.render(screen), "\x1bM");
    screen.showCursor(0, 7);
    EXPECT_EQ(renderer.render(screen), "\x1b[2 q");
    screen.hideCursor();
    EXPECT_EQ(renderer.render(screen), "\x1b[?25l");
}

TEST_F(RendererTest, Utf8GlyphsForCp437Bytes) {
    write(1, 1, "░▒é"_cp);
    EXPECT_EQ(renderer.render(screen), "\x1b[H░▒é");
}

TEST_F(RendererTest, Cp437ModeSendsRawBytesAndBoldBrights) {
    start(Encoding::Cp437, ColorMode::Bold);
    screen.setColor(TextColor::Yellow);
    write(1, 1, "░é"_cp);
    screen.setColor(TextColor::White);
    write(1, 3, "x");
    screen.setColor(TextColor::Cyan);
    write(1, 4, "y");
    EXPECT_EQ(renderer.render(screen), "\x1b[H\x1b[1;33m\xb0\x82\x1b[37mx\x1b[0;36;40my");
}

TEST_F(RendererTest, Cp437ModeNeverSendsControlBytes) {
    start(Encoding::Cp437, ColorMode::Bold);
    write(1, 1, "ab");
    renderer.render(screen);
    write(1, 1, "\x1b\x07"s);
    EXPECT_EQ(renderer.render(screen), "\r  ");
}

TEST_F(RendererTest, TrueColourSendsTheVgaPalette) {
    start(Encoding::Utf8, ColorMode::TrueColor);
    screen.setColor(TextColor::Yellow, TextColor::Brown);
    write(1, 1, "x");
    EXPECT_EQ(renderer.render(screen), "\x1b[H\x1b[38;2;255;255;85;48;2;170;85;0mx");
}

TEST_F(RendererTest, ForgetRepaintsEverything) {
    write(2, 1, "kept");
    renderer.render(screen);
    renderer.forget();
    const std::string bytes = renderer.render(screen);
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J\x1b[?25l\x1b[H\x1b[0;37;40m", 0), 0u);
    EXPECT_NE(bytes.find("kept"), std::string::npos);
}

// A repaint sends the shorter of two ways, row by row or one colour at a
// time, and stops the other once it cannot win: stopping too soon would
// cost bytes, the sizes below are those of both ways painted to the end.
// Every cell a different glyph and colour from its neighbour (colours win
// only where their changes are long), or rows of one colour each (rows win).
using testing::busyScreen;

Screen stripedScreen(int colors) {
    Screen screen;
    screen.hideCursor();
    for (int row = 1; row <= Screen::Rows; ++row) {
        screen.setColor(static_cast<TextColor>((row * 7) % colors + 1),
                        static_cast<TextColor>(row % 3));
        screen.placeCursor(row, 1 + row % 5);
        screen.writeText(
            std::string(static_cast<std::size_t>(30 + row), static_cast<char>('A' + row)));
        screen.setColor(TextColor::White, TextColor::Black);
        screen.placeCursor(row, 50);
        screen.writeText("xy z");
    }
    return screen;
}

struct RepaintCase {
    const char* name;
    Screen (*screen)();
    TerminalProfile profile;
    std::size_t bytes;
};

class RendererRepaint : public ::testing::TestWithParam<RepaintCase> {};

TEST_P(RendererRepaint, SendsTheShorterWay) {
    const RepaintCase& c = GetParam();
    const Screen screen = c.screen();
    Renderer renderer(c.profile);
    const std::string first = renderer.render(screen);
    EXPECT_EQ(first.size(), c.bytes);
    renderer.forget();
    EXPECT_EQ(renderer.render(screen), first);
}

constexpr TerminalProfile erasing(Encoding encoding, ColorMode colors,
                                  Repeat repeat = Repeat::Never) {
    return {.encoding = encoding, .colors = colors, .blanking = Blanking::Erase, .repeat = repeat};
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RendererRepaint,
    ::testing::Values(
        RepaintCase{"BusyUtf8", busyScreen, erasing(Encoding::Utf8, ColorMode::Bright), 15'798},
        RepaintCase{"BusyCp437", busyScreen, erasing(Encoding::Cp437, ColorMode::Bold), 12'438},
        RepaintCase{"Busy24Bit", busyScreen, erasing(Encoding::Utf8, ColorMode::TrueColor), 21'879},
        RepaintCase{"BusyWithSpaces", busyScreen,
                    TerminalProfile{.encoding = Encoding::Utf8, .colors = ColorMode::Bright},
                    15'883},
        RepaintCase{"Striped24Bit", [] { return stripedScreen(3); },
                    erasing(Encoding::Utf8, ColorMode::TrueColor), 1'626},
        RepaintCase{"StripedRepeated", [] { return stripedScreen(15); },
                    erasing(Encoding::Utf8, ColorMode::Bright, Repeat::Rep), 720}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- erases, motions, invisible colours -------------------------------------

// A row of text, most of which then goes blank again.
struct BlankingCase {
    const char* name;
    Blanking blanking;
    int from, to;  // the columns blanked
    std::string expected;
};

class RendererBlanking : public RendererTest, public ::testing::WithParamInterface<BlankingCase> {};

// The terminal's cursor starts behind the row's text, at column 61.
TEST_P(RendererBlanking, ErasesOnlyWhereShorterThanSpaces) {
    const BlankingCase& c = GetParam();
    start(Encoding::Utf8, ColorMode::Bright, 25, c.blanking);
    write(5, 1, std::string(60, 'x'));
    screen.placeCursor(25, 1);
    renderer.render(screen);
    write(5, c.from, std::string(static_cast<std::size_t>(c.to - c.from + 1), ' '));
    screen.placeCursor(25, 1);
    EXPECT_EQ(renderer.render(screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RendererBlanking,
    (::testing::Values(BlankingCase{"InsideTheRow", Blanking::Erase, 10, 40, "\r\x1b[9C\x1b[31X"},
                       BlankingCase{"ShortRunGetsSpaces", Blanking::Erase, 10, 12, "\r\x1b[9C   "},
                       BlankingCase{"ToTheRowEnd", Blanking::Erase, 20, 60, "\x1b[41D\x1b[K"},
                       BlankingCase{"TwoCellsAtTheEndGetSpaces", Blanking::Erase, 59, 60, "\b\b  "},
                       BlankingCase{"SpacesWhereErasesAreUnsafe", Blanking::Spaces, 20, 60,
                                    "\x1b[41D" + std::string(41, ' ')})),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererTest, MostlyBlankedScreenIsErasedWhole) {
    start(Encoding::Utf8, ColorMode::Bright, 25, Blanking::Erase);
    for (int row = 1; row <= 20; ++row) write(row, 1, std::string(70, '#'));
    renderer.render(screen);
    screen.setColor(TextColor::White, TextColor::Black);
    screen.clear();
    screen.writeText("new");
    screen.placeCursor(25, 1);
    EXPECT_EQ(renderer.render(screen), "\x1b[97m\x1b[2J\x1b[Hnew");
}

TEST_F(RendererTest, EraseSetsTheBlanksBackgroundFirst) {
    start(Encoding::Utf8, ColorMode::Bright, 25, Blanking::Erase);
    screen.setColor(TextColor::White, TextColor::Blue);
    write(5, 1, std::string(80, '#'));
    screen.placeCursor(25, 1);
    renderer.render(screen);
    screen.setColor(TextColor::White, TextColor::Black);
    write(5, 1, "a" + std::string(79, ' '));
    screen.placeCursor(25, 1);
    EXPECT_EQ(renderer.render(screen), "\r\x1b[40ma\x1b[K");
}

TEST_F(RendererTest, BlankWhoseOnlyChangeIsItsForegroundIsSkipped) {
    // The forms clear in white over light grey blanks: nothing shows.
    screen.setColor(TextColor::White, TextColor::Black);
    screen.clear();
    EXPECT_EQ(renderer.render(screen), "");
    // Under a visible cursor the foreground shows, so that cell is sent.
    screen.placeCursor(3, 3);
    screen.showCursor(3, 4);
    EXPECT_EQ(renderer.render(screen), "\x1b[3;3H\x1b[97m \b\x1b[4 q\x1b[?25h");
    // Text later written there has its own colour, whatever the blank had.
    screen.setColor(TextColor::LightGreen);
    write(1, 1, "g");
    screen.placeCursor(3, 3);
    EXPECT_EQ(renderer.render(screen), "\x1b[H\x1b[92mg\x1b[2B ");
}

TEST_F(RendererTest, BackspaceInAFieldIsOneStepBackAndADarkBlank) {
    screen.setColor(TextColor::White, TextColor::Black);
    screen.placeCursor(9, 23);
    screen.showCursor(3, 4);
    screen.writeText("ab");
    renderer.render(screen);
    screen.placeCursor(9, 24);
    screen.setColor(TextColor::DarkGrey);
    screen.writeText(" ");
    screen.setColor(TextColor::White);
    screen.placeCursor(9, 24);
    EXPECT_EQ(renderer.render(screen), "\b\x1b[90m \b");
}

// Where the terminal erases in the colours in force and the rest of the row
// is blank, deleting the cell shows the same: the field's dark blank moves in
// under the cursor, and white stays in force for the next key.
TEST_F(RendererTest, BackspaceBeforeABlankRowEndIsADelete) {
    // A form cleared in the fields' dark grey, two keys typed at column 49.
    const auto field = [&](Blanking blanking, int columns) {
        Renderer fresh(TerminalProfile{
            .encoding = Encoding::Utf8, .colors = ColorMode::Bright, .blanking = blanking});
        fresh.setSize(25, columns);
        screen = Screen{};
        screen.setColor(TextColor::DarkGrey, TextColor::Black);
        screen.clear();
        screen.placeCursor(9, 49);
        screen.showCursor(3, 4);
        fresh.render(screen);
        screen.setColor(TextColor::White);
        for (const char* typed : {"a", "b"}) {
            screen.writeText(typed);
            fresh.render(screen);
        }
        screen.placeCursor(9, 50);
        screen.setColor(TextColor::DarkGrey);
        screen.writeText(" ");
        screen.setColor(TextColor::White);
        screen.placeCursor(9, 50);
        const std::string backspace = fresh.render(screen);
        screen.writeText("c");
        return backspace + "|" + fresh.render(screen);
    };
    EXPECT_EQ(field(Blanking::Erase, 80), "\b\x1b[P|c");
    // A terminal that erases in its own colours could show another
    // foreground under the cursor; in a wider one the delete would pull a
    // cell the screen does not have into column 80.
    EXPECT_EQ(field(Blanking::Spaces, 80), "\b\x1b[90m \b|\x1b[97mc");
    EXPECT_EQ(field(Blanking::Erase, 100), "\b\x1b[90m \b|\x1b[97mc");
}

// A delete would move the text further on the row too.
TEST_F(RendererTest, BackspaceBeforeTextFurtherOnTheRowIsADarkBlank) {
    Renderer fresh(TerminalProfile{
        .encoding = Encoding::Utf8, .colors = ColorMode::Bright, .blanking = Blanking::Erase});
    screen.setColor(TextColor::DarkGrey, TextColor::Black);
    screen.clear();
    write(9, 60, "label");
    screen.setColor(TextColor::White);
    write(9, 23, "ab");
    screen.showCursor(3, 4);
    fresh.render(screen);
    screen.setColor(TextColor::DarkGrey);
    write(9, 24, " ");
    screen.placeCursor(9, 24);
    EXPECT_EQ(fresh.render(screen), "\b\x1b[90m \b");
}

TEST_F(RendererTest, CursorTakesTheShortestMotion) {
    struct Step {
        int row, column;
        const char* bytes;
    };
    const std::array<Step, 13> steps = {{
        {10, 20, "\x1b[10;20H"},
        {10, 25, "\x1b[5C"},
        {10, 22, "\b\b\b"},
        {10, 10, "\r\x1b[9C"},
        {10, 3, "\x1b[7D"},
        {11, 3,
         "\x1b"
         "D"},  // index, never a bare LF: hosts may make it CR LF
        {9, 3, "\x1b[2A"},
        {8, 3, "\x1bM"},
        {8, 1, "\r"},
        {12, 1, "\x1b[4B"},
        {13, 2, "\n "},  // from column 1 an LF lands there, as CR LF would
        {16, 1, "\r\n\n\n"},
        {20, 5, "\x1b[20;5H"},
    }};
    screen.showCursor(3, 4);
    screen.placeCursor(1, 1);
    renderer.render(screen);
    for (const Step& step : steps) {
        screen.placeCursor(step.row, step.column);
        EXPECT_EQ(renderer.render(screen), step.bytes) << step.row << "," << step.column;
    }
}

// ANSI-BBS terminals are not trusted with index and reverse index.
TEST_F(RendererTest, OneRowDownOrUpByIndexOnlyInUtf8) {
    struct Case {
        Encoding encoding;
        ColorMode colors;
        const char* down;
        const char* up;
    };
    for (const Case& c : {Case{Encoding::Utf8, ColorMode::Bright,
                               "\x1b"
                               "D",
                               "\x1bM"},
                          Case{Encoding::Cp437, ColorMode::Bold, "\x1b[B", "\x1b[A"}}) {
        start(c.encoding, c.colors);
        screen.showCursor(3, 4);
        screen.placeCursor(10, 20);
        renderer.render(screen);
        screen.placeCursor(11, 20);
        EXPECT_EQ(renderer.render(screen), c.down);
        screen.placeCursor(10, 20);
        EXPECT_EQ(renderer.render(screen), c.up);
    }
}

TEST_F(RendererTest, HiddenCursorRestsOnTextButNotOnBlanks) {
    write(17, 33, "Artist App");
    screen.placeCursor(17, 33);
    EXPECT_EQ(renderer.render(screen), "\x1b[17;33HArtist App\x1b[10D");
    // On a blank it marks nothing: it stays behind the last cell painted.
    write(18, 33, " Site App");
    EXPECT_EQ(renderer.render(screen),
              "\x1b"
              "D Site App");
}

TEST(BlankingChoice, FollowsTerm) {
    struct Case {
        const char* term;
        Blanking blanking;
    };
    const std::array<Case, 10> cases = {{
        {"xterm-256color", Blanking::Erase},
        {"xterm", Blanking::Erase},
        {"tmux-256color", Blanking::Spaces},
        {"rxvt-unicode-256color", Blanking::Erase},
        {"linux", Blanking::Erase},
        {"screen", Blanking::Spaces},
        {"screen.xterm-256color", Blanking::Spaces},
        {"stterm", Blanking::Spaces},
        {"dumb", Blanking::Spaces},
        {nullptr, Blanking::Spaces},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(chooseBlanking(c.term), c.blanking) << (c.term != nullptr ? c.term : "(none)");
    }
}

struct RestoreCase {
    const char* name;
    int row;  // 0: nothing written
    std::string expectedMove;
};

class RendererRestore : public RendererTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RendererRestore, LeavesTheScreenAndPutsThePromptBelowIt) {
    if (GetParam().row > 0) write(GetParam().row, 40, "last");
    renderer.render(screen);
    EXPECT_EQ(renderer.restore(),
              "\x1b[0m" + GetParam().expectedMove + "\x1b[?7h\x1b[0 q\x1b[?25h");
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererRestore,
                         ::testing::Values(RestoreCase{"blank", 0, "\x1b[H"},
                                           RestoreCase{"middle", 12, "\x1b[12H\r\n"},
                                           RestoreCase{"bottom", 25, "\x1b[25H\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererTest, ColouredBlanksCountAsShown) {
    screen.setColor(TextColor::White, TextColor::Blue);
    write(20, 1, " ");
    renderer.render(screen);
    EXPECT_EQ(renderer.restore(), "\x1b[0m\x1b[20H\r\n\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST(RendererRestoreUnknown, DoesNotMoveTheCursorOverAnUnknownScreen) {
    Renderer renderer(TerminalProfile{.encoding = Encoding::Utf8, .colors = ColorMode::Bright});
    EXPECT_EQ(renderer.restore(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST(CursorDialectChoice, FollowsTerm) {
    EXPECT_EQ(chooseCursorDialect("linux"), CursorDialect::LinuxConsole);
    EXPECT_EQ(chooseCursorDialect("linux-16color"), CursorDialect::LinuxConsole);
    EXPECT_EQ(chooseCursorDialect("xterm-256color"), CursorDialect::Decscusr);
    EXPECT_EQ(chooseCursorDialect(nullptr), CursorDialect::Decscusr);
}

// The Linux console takes its cursor size as ESC [ ? n c and ignores DECSCUSR.
TEST(LinuxConsoleCursor, FieldCursorIsAnUnderlineAndTheEndRestoresTheDefault) {
    Renderer renderer(TerminalProfile{.encoding = Encoding::Utf8,
                                      .colors = ColorMode::Bright,
                                      .cursor = CursorDialect::LinuxConsole});
    Screen screen;
    screen.showCursor(3, 4);
    const std::string frame = renderer.render(screen);
    EXPECT_NE(frame.find("\x1b[?2c"), std::string::npos);
    EXPECT_EQ(frame.find(" q"), std::string::npos);
    screen.showCursor(0, 7);
    EXPECT_EQ(renderer.render(screen), "\x1b[?6c");
    const std::string handedBack = renderer.restore();
    EXPECT_NE(handedBack.find("\x1b[?0c"), std::string::npos);
    EXPECT_EQ(handedBack.find(" q"), std::string::npos);
}

TEST(ColorModeChoice, FollowsEncodingAndColorterm) {
    EXPECT_EQ(chooseColorMode(Encoding::Utf8, nullptr), ColorMode::Bright);
    EXPECT_EQ(chooseColorMode(Encoding::Cp437, ""), ColorMode::Bold);
    EXPECT_EQ(chooseColorMode(Encoding::Utf8, "truecolor"), ColorMode::TrueColor);
    EXPECT_EQ(chooseColorMode(Encoding::Cp437, "24bit"), ColorMode::TrueColor);
    EXPECT_EQ(chooseColorMode(Encoding::Utf8, "yes"), ColorMode::Bright);
}

}  // namespace
}  // namespace vx::ansi
