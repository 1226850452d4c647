// The title and the menu as a user sees them, and how a run hands the
// terminal back: on Esc, on a signal, on a hang-up.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

constexpr std::string_view kTitle = "a p p l i c a t i o n . g e n e r a t o r ";
constexpr std::array<std::string_view, 4> kEntries = {"Artist App", " Site App", " Mod. App",
                                                      "Quit 2 Dos"};

// The first row from which the menu's four entries stand at column 33, or 0.
// Usually 17; a terminal that scrolled one row when handed back shows 16.
int menuTop(const PtyTerminal& t) {
    for (int top = 1; top + 3 <= t.rows(); ++top) {
        bool all = true;
        for (int i = 0; i < 4 && all; ++i) {
            all = t.text(top + i, 33,
                         static_cast<int>(kEntries[static_cast<std::size_t>(i)].size())) ==
                  kEntries[static_cast<std::size_t>(i)];
        }
        if (all) return top;
    }
    return 0;
}

// The foreground of every visible character of a text, or kOtherColor when
// they differ.
int foregroundOf(const PtyTerminal& t, int row, int column, int length) {
    int fg = kDefaultColor;
    for (int c = column; c < column + length; ++c) {
        const Cell cell = t.cell(row, c);
        if (cell.glyph == " ") continue;
        if (fg != kDefaultColor && cell.fg != fg) return kOtherColor;
        fg = cell.fg;
    }
    return fg;
}

// The one entry shown in white, 1 to 4, or 0 when not exactly one is.
int selectedEntry(const PtyTerminal& t, int top = 17) {
    int selected = 0;
    for (int i = 0; i < 4; ++i) {
        const auto& entry = kEntries[static_cast<std::size_t>(i)];
        const int fg = foregroundOf(t, top + i, 33, static_cast<int>(entry.size()));
        if (fg == kWhite) {
            if (selected != 0) return 0;
            selected = i + 1;
        } else if (fg != kLightGrey) {
            return 0;
        }
    }
    return selected;
}

LaunchOptions withLang(std::string lang) {
    LaunchOptions options;
    options.lang = std::move(lang);
    return options;
}

LaunchOptions withRows(int rows) {
    LaunchOptions options;
    options.rows = rows;
    return options;
}

bool atMenu(const PtyTerminal& t) {
    return menuTop(t) == 17 && t.text(4, 21, 42) == kTitle;
}

// The same cells and colours whichever way the terminal is told them.
struct ColourTerminal {
    const char* name;
    const char* colorterm;  // nullptr: not set
};

class TitleAndMenuCells : public testing::TestWithParam<ColourTerminal> {};

TEST_P(TitleAndMenuCells, ShowTheirGlyphsAndColoursWithTheCursorHidden) {
    LaunchOptions options;
    if (GetParam().colorterm != nullptr) {
        options.environment.push_back(std::string("COLORTERM=") + GetParam().colorterm);
    }
    PtyTerminal t(options);
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t) && selectedEntry(t) == 1; })) << t.dump();

    EXPECT_EQ(t.text(4, 1, 20), std::string(20, ' '));
    for (int c = 21; c < 21 + static_cast<int>(kTitle.size()); ++c) {
        const Cell cell = t.cell(4, c);
        if (cell.glyph != " ") {
            EXPECT_EQ(cell.fg, kWhite) << "title column " << c;
        }
        EXPECT_EQ(cell.bg, kBlack) << "title column " << c;
    }
    for (int row : {1, 2, 3, 16, 21, 22, 23, 24, 25}) {
        EXPECT_EQ(t.rowText(row), std::string(80, ' ')) << "row " << row << " should be blank\n"
                                                        << t.dump();
    }
    for (int row = 5; row <= 15; ++row) {
        EXPECT_NE(t.rowText(row), std::string(80, ' ')) << "logo row " << row << " is blank\n"
                                                        << t.dump();
    }

    EXPECT_EQ(t.text(14, 47, 3), "qz!");
    for (int c = 47; c <= 49; ++c) {
        EXPECT_EQ(t.cell(14, c).fg, kDarkGrey) << "tag column " << c;
        EXPECT_EQ(t.cell(14, c).bg, kBlack) << "tag column " << c;
    }

    // The background is painted black, not left to the terminal's default.
    EXPECT_EQ(t.cell(17, 33).bg, kBlack);
    EXPECT_EQ(t.cell(25, 80).bg, kBlack);
    EXPECT_FALSE(t.cursorVisible()) << "the cursor shows over the menu";
    if (GetParam().colorterm != nullptr) {
        EXPECT_NE(t.rawOutput().find("\x1b[38;2;"), std::string::npos) << "no 24-bit colour sent";
    }
}

INSTANTIATE_TEST_SUITE_P(TitleAndMenu, TitleAndMenuCells,
                         testing::Values(ColourTerminal{"SixteenColours", nullptr},
                                         ColourTerminal{"TrueColour", "truecolor"}),
                         [](const testing::TestParamInfo<ColourTerminal>& info) {
                             return info.param.name;
                         });

TEST(TitleAndMenu, ArrowsMoveTheBarAndWrapWhileOtherKeysChangeNothing) {
    struct Step {
        std::string_view keys;
        int selected;
    };
    // Keys that must not move the bar are followed by one that must, so a
    // stray move or a misread key shows.
    constexpr std::array<Step, 10> steps = {{
        {key::Up, 4},  // up from the first entry wraps to "Quit 2 Dos"
        {key::Up, 3},
        {key::Down, 4},
        {key::Down, 1},  // down from the last wraps to the first
        {key::Down, 2},
        {"\x1bOB", 3},  // the application-mode arrow is the same key
        {"\x1bOA", 2},
        {"x5 ", 2},
        {"\x1b[D\x1b[C\x1b[H\x1b[F\x1bOP\t\x7f", 2},
        {key::Down, 3},
    }};
    PtyTerminal t;
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t) && selectedEntry(t) == 1; })) << t.dump();
    const std::string above = t.text(1, 1, 80 * 15);
    for (const auto& step : steps) {
        t.send(step.keys);
        ASSERT_TRUE(t.waitUntil([&] { return selectedEntry(t) == step.selected; }))
            << "after keys " << testing::PrintToString(std::string(step.keys)) << " entry "
            << selectedEntry(t) << " is selected\n"
            << t.dump();
    }
    EXPECT_EQ(t.text(1, 1, 80 * 15), above) << "the title and logo changed";
    EXPECT_FALSE(t.cursorVisible());
    EXPECT_FALSE(t.ended());
}

// Screen readers and braille displays follow the cursor, not the colour:
// the hidden cursor rests on the first letter of the selected entry, in
// both ways of blanking (erases for xterm, spaces for GNU screen).
class MenuCursor : public testing::TestWithParam<const char*> {};

TEST_P(MenuCursor, RestsHiddenOnTheSelectedEntryAfterEveryArrow) {
    struct Step {
        std::string_view key;
        int selected;
        int column;  // " Site App" and " Mod. App" start with a blank
    };
    constexpr std::array<Step, 8> steps = {{
        {key::Up, 4, 33},
        {key::Up, 3, 34},
        {key::Up, 2, 34},
        {key::Up, 1, 33},
        {key::Down, 2, 34},
        {key::Down, 3, 34},
        {key::Down, 4, 33},
        {key::Down, 1, 33},
    }};
    LaunchOptions options;
    options.term = GetParam();
    PtyTerminal t(options);
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t) && selectedEntry(t) == 1; })) << t.dump();
    EXPECT_EQ(t.cursorRow(), 17);
    EXPECT_EQ(t.cursorColumn(), 33);
    for (const auto& step : steps) {
        t.send(step.key);
        const int row = 16 + step.selected;
        ASSERT_TRUE(t.waitUntil([&] {
            return selectedEntry(t) == step.selected && t.cursorRow() == row &&
                   t.cursorColumn() == step.column;
        })) << "entry "
            << selectedEntry(t) << " selected, cursor at " << t.cursorRow() << ","
            << t.cursorColumn() << ", wanted entry " << step.selected << " at " << row << ","
            << step.column << "\n"
            << t.dump();
        EXPECT_FALSE(t.cursorVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(TitleAndMenu, MenuCursor, testing::Values("xterm-256color", "screen"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "screen" ? "Screen" : "Xterm";
                         });

TEST(TitleAndMenu, AnEnterTypedDuringTheTitlePicksTheFirstEntry) {
    PtyTerminal t;
    t.send(key::Enter);
    ASSERT_TRUE(t.waitUntil([&] {
        return t.text(8, 30, 18) == "artist application" && t.cursorVisible();
    })) << t.dump();
}

TEST(ProgramEnd, EscAtTheMenuExitsWithZeroAndHandsTheTerminalBack) {
    PtyTerminal t;
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t) && selectedEntry(t) == 1; })) << t.dump();
    t.send(key::Down);
    ASSERT_TRUE(t.waitUntil([&] { return selectedEntry(t) == 2; })) << t.dump();
    t.send(key::Esc);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << "still running after Esc\n" << t.dump();
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);

    const int top = menuTop(t);
    EXPECT_TRUE(top == 17 || top == 16) << "the menu did not stay on the screen\n" << t.dump();
    if (top != 0) {
        EXPECT_EQ(selectedEntry(t, top), 2) << t.dump();
    }
    expectTerminalHandedBack(t);
    EXPECT_TRUE(std::filesystem::is_empty(t.directory())) << "a file was written";
}

TEST(ProgramEnd, SigtermRestoresTheTerminalAndDiesByTheSignal) {
    PtyTerminal t;
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t); })) << t.dump();
    ::kill(t.pid(), SIGTERM);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << "SIGTERM did not end the program";
    EXPECT_FALSE(end->exited);
    EXPECT_EQ(end->signal, SIGTERM);
    expectTerminalHandedBack(t);
    EXPECT_NE(menuTop(t), 0) << "the last screen was not left standing\n" << t.dump();
}

TEST(ProgramEnd, SighupRestoresTheTerminalAndEnds) {
    PtyTerminal t;
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t); })) << t.dump();
    ::kill(t.pid(), SIGHUP);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << "SIGHUP did not end the program";
    EXPECT_TRUE((end->exited && end->status == 0) || end->signal == SIGHUP)
        << "exited " << end->exited << " status " << end->status << " signal " << end->signal;
    expectTerminalHandedBack(t);
}

// Every place where the program waits, blocked on keys or animating between
// polls, must notice a terminal that goes away or a request to end.
struct Interruption {
    const char* name;
    bool (*reach)(PtyTerminal&);
    bool hangUp;  // else SIGTERM
};

bool reachMenu(PtyTerminal& t) {
    return t.waitUntil([&] { return menuReady(t); });
}

class EndWhileWaiting : public testing::TestWithParam<Interruption> {};

TEST_P(EndWhileWaiting, EndsPromptlyAndHandsTheTerminalBack) {
    const Interruption& how = GetParam();
    PtyTerminal t;
    ASSERT_TRUE(how.reach(t)) << t.dump();
    if (how.hangUp) {
        t.hangUp();
    } else {
        ::kill(t.pid(), SIGTERM);
    }
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << "the program is still running\n" << t.dump();
    if (how.hangUp) {
        EXPECT_TRUE((end->exited && end->status == 0) || end->signal == SIGHUP)
            << "exited " << end->exited << " status " << end->status << " signal " << end->signal;
        // One that spun on the dead terminal would have burnt its time.
        EXPECT_LT(end->cpu, std::chrono::milliseconds(1500));
    } else {
        EXPECT_FALSE(end->exited);
        EXPECT_EQ(end->signal, SIGTERM);
        expectTerminalHandedBack(t);
    }
    EXPECT_TRUE(std::filesystem::is_empty(t.directory())) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    ProgramEnd, EndWhileWaiting,
    testing::Values(Interruption{"HangUpAtTheMenu", reachMenu, true},
                    Interruption{"HangUpInAField", openArtistForm, true},
                    Interruption{"HangUpOnTheAbandonScreen", openAbandonScreen, true},
                    Interruption{"HangUpOnTheThanksScreen", openThanksScreen, true},
                    Interruption{"SigtermInAField", openArtistForm, false},
                    Interruption{"SigtermOnTheAbandonScreen", openAbandonScreen, false},
                    Interruption{"SigtermOnTheThanksScreen", openThanksScreen, false}),
    [](const testing::TestParamInfo<Interruption>& info) { return info.param.name; });

TEST(Cp437Terminal, ShowsRawCp437AndTakesKeysThroughToTheClosingScreen) {
    PtyTerminal t(withLang("C"));
    ASSERT_TRUE(t.waitUntil([&] { return atMenu(t) && selectedEntry(t) == 1; })) << t.dump();
    EXPECT_EQ(t.text(14, 47, 3), "qz!");
    EXPECT_EQ(foregroundOf(t, 14, 47, 3), kDarkGrey);
    EXPECT_EQ(foregroundOf(t, 4, 21, 42), kWhite);
    const std::string& raw = t.rawOutput();
    EXPECT_EQ(raw.find("\xE2\x96"), std::string::npos) << "block glyphs were sent as UTF-8";
    EXPECT_NE(raw.find_first_of("\xB0\xB1\xB2\xDB\xDC\xDF"), std::string::npos)
        << "no CP437 block byte was sent";

    t.send(key::Up);
    ASSERT_TRUE(t.waitUntil([&] { return selectedEntry(t) == 4; })) << t.dump();
    t.send(key::Down);
    ASSERT_TRUE(t.waitUntil([&] { return selectedEntry(t) == 1; })) << t.dump();

    // "Quit 2 Dos" plays the closing screen; its pulse marks show it runs.
    t.send(key::Up);
    t.send(key::Enter);
    ASSERT_TRUE(t.waitUntil([&] {
        return t.text(1, 2, 39) == "thanks for fillin out this application." &&
               t.text(3, 32, 14) == ".. smAck me .." && t.cell(3, 32).fg == kDarkGrey;
    })) << t.dump();
    EXPECT_FALSE(t.cursorVisible());
    t.send(key::Esc);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    expectTerminalHandedBack(t);
    EXPECT_TRUE(std::filesystem::is_empty(t.directory())) << "quitting wrote a file";
}

TEST(SmallTerminal, AnEightyByTwentyFourTerminalStillRunsTheMenu) {
    PtyTerminal t(withRows(24));
    // However the program fits 25 rows into 24, the menu must show and work.
    int top = 0;
    ASSERT_TRUE(t.waitUntil([&] {
        top = menuTop(t);
        return top != 0 && selectedEntry(t, top) == 1;
    })) << t.dump();
    t.send(key::Down);
    EXPECT_TRUE(t.waitUntil([&] { return selectedEntry(t, top) == 2; })) << t.dump();
    t.send(key::Esc);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    expectTerminalHandedBack(t);
}

}  // namespace
}  // namespace vx::e2e
