#include "screens/menu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::screens {
namespace {

namespace keys = console::keys;
using console::Screen;
using console::TextColor;

constexpr std::array<std::string_view, 4> kEntries = {"Artist App", " Site App", " Mod. App",
                                                      "Quit 2 Dos"};

struct MenuCase {
    const char* name;
    std::vector<std::string_view> keys;
    MenuChoice choice;
    int whiteEntry;  // the entry drawn white when the menu is left
};

void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << c.name;
}

// The menu as start-up makes it, run once.
MenuChoice runFreshMenu(console::Console& console) {
    MainMenu menu;
    return runMainMenu(console, menu);
}

class MenuNavigation : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuNavigation, EndsWithTheChoiceAndTheBarOnItsEntry) {
    const MenuCase& c = GetParam();
    testing::TestConsole t;
    for (const auto key : c.keys) t.keys.add(key);
    EXPECT_EQ(runFreshMenu(t.console), c.choice);
    EXPECT_EQ(t.keys.waiting(), 0U);
    const Screen& screen = t.screen();
    for (int i = 1; i <= 4; ++i) {
        const std::string_view entry = kEntries[static_cast<std::size_t>(i - 1)];
        const int row = 16 + i;
        EXPECT_EQ(testing::rowText(screen, row),
                  std::string(32, ' ') + std::string(entry) + std::string(48 - entry.size(), ' '));
        const TextColor expected = i == c.whiteEntry ? TextColor::White : TextColor::LightGrey;
        for (int column = 33; column < 33 + static_cast<int>(entry.size()); ++column) {
            EXPECT_EQ(screen.cell(row, column).fg, expected) << "entry " << i;
            EXPECT_EQ(screen.cell(row, column).bg, TextColor::Black);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuNavigation,
    ::testing::Values(
        MenuCase{"EnterAtOncePicksArtist", {keys::Enter}, MenuChoice::Artist, 1},
        MenuCase{"DownPicksSite", {keys::Down, keys::Enter}, MenuChoice::Site, 2},
        MenuCase{"DownTwicePicksMod", {keys::Down, keys::Down, keys::Enter}, MenuChoice::Mod, 3},
        MenuCase{"UpFromTheFirstWrapsToQuit", {keys::Up, keys::Enter}, MenuChoice::Quit, 4},
        MenuCase{"DownFromTheLastWrapsToArtist",
                 {keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter},
                 MenuChoice::Artist,
                 1},
        MenuCase{"UpTwicePicksMod", {keys::Up, keys::Up, keys::Enter}, MenuChoice::Mod, 3},
        MenuCase{"EscAtOnceGivesNone", {keys::Esc}, MenuChoice::None, 1},
        MenuCase{"EscAfterMovingGivesNone", {keys::Up, keys::Esc}, MenuChoice::None, 4},
        MenuCase{"OtherKeysAreIgnored",
                 {keys::Down, keys::Left, keys::Right, keys::Home, keys::End, keys::Tab,
                  keys::Backspace, keys::F1, keys::PageDown, "a", "7", " ", keys::Enter},
                 MenuChoice::Site,
                 2},
        MenuCase{"ANulWithAnotherScanCodeIsNotAnArrow",
                 {std::string_view("\0h", 2), keys::Enter},
                 MenuChoice::Artist,
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, OtherKeysDrawNothing) {
    testing::TestConsole t;
    t.keys.add({keys::Down, keys::Left, "x", keys::F10, keys::Tab, keys::Enter});
    runFreshMenu(t.console);
    // One frame is shown before each key is waited for.
    ASSERT_EQ(t.display.frames.size(), 6U);
    for (std::size_t i = 2; i < t.display.frames.size(); ++i) {
        for (int row = 17; row <= 20; ++row) {
            for (int column = 33; column <= 42; ++column) {
                EXPECT_EQ(t.display.frames[i].cell(row, column),
                          t.display.frames[1].cell(row, column));
            }
        }
    }
}

TEST(Menu, LeavesTheRestOfTheScreenAndTheHiddenCursorAlone) {
    testing::TestConsole t;
    t.console.hideCursor();
    t.console.setColor(TextColor::Yellow, TextColor::Blue);
    t.console.placeCursor(4, 21);
    t.console.writeText("title");
    t.keys.add({keys::Down, keys::Up, keys::Enter});
    runFreshMenu(t.console);
    const Screen& screen = t.screen();
    EXPECT_EQ(testing::rowText(screen, 4).substr(20, 5), "title");
    EXPECT_EQ(screen.cell(4, 21).fg, TextColor::Yellow);
    for (int row : {16, 21}) {
        EXPECT_EQ(testing::rowText(screen, row), std::string(80, ' '));
    }
    for (const Screen& frame : t.display.frames) EXPECT_FALSE(frame.cursorShape().visible);
}

TEST(Menu, EveryCallStartsOnTheFirstEntry) {
    testing::TestConsole t;
    MainMenu menu;
    t.keys.add({keys::Up, keys::Enter, keys::Enter});
    EXPECT_EQ(runMainMenu(t.console, menu), MenuChoice::Quit);
    EXPECT_EQ(runMainMenu(t.console, menu), MenuChoice::Artist);
}

}  // namespace
}  // namespace vx::screens
