// Where the screen goes in the console found, and which consoles are
// pseudo-consoles.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/console_layout.hpp"

namespace vx::windows {
namespace {

struct LayoutCase {
    const char* name;
    FoundConsole found;
    ScreenBuffer buffer;
    int scrollUp;
    CellPoint origin;
    std::optional<CellRect> window;  // while running
    int cursorRow;                   // at the end, below the last screen
    std::optional<CellRect> windowAtEnd;
};
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

FoundConsole console(CellSize buffer, CellRect window, CellPoint cursor,
                     CellSize largest = {240, 80}, bool pseudo = false) {
    return {buffer, window, largest, cursor, pseudo};
}

const LayoutCase LayoutCases[] = {
    // cmd's usual console: below the prompt; the window keeps its size and
    // moves down so the screen stands at its top; at the end the last
    // screen and the cursor below it show.
    {"cmd 120x9001, prompt on row 4",
     console({120, 9001}, {0, 0, 119, 29}, {0, 4}),
     ScreenBuffer::Found,
     0,
     {0, 4},
     CellRect{0, 4, 119, 33},
     4 + 20,
     CellRect{0, 4, 119, 33}},
    {"cursor after text on its row: the next row",
     console({120, 9001}, {0, 0, 119, 29}, {7, 4}),
     ScreenBuffer::Found,
     0,
     {0, 5},
     CellRect{0, 5, 119, 34},
     5 + 25,
     CellRect{0, 5, 119, 34}},
    {"a full buffer moves up as output would move it",
     console({120, 9001}, {0, 8971, 119, 9000}, {0, 9000}),
     ScreenBuffer::Found,
     24,
     {0, 8976},
     std::nullopt,
     9000,
     CellRect{0, 8971, 119, 9000}},
    {"exactly 80x25 and fresh: nothing moves, nothing resized",
     console({80, 25}, {0, 0, 79, 24}, {0, 0}),
     ScreenBuffer::Found,
     0,
     {0, 0},
     std::nullopt,
     24,
     CellRect{0, 0, 79, 24}},
    {"100x30 with ten rows written: five move up",
     console({100, 30}, {0, 0, 99, 29}, {0, 10}),
     ScreenBuffer::Found,
     5,
     {0, 5},
     std::nullopt,
     5 + 25,
     CellRect{0, 0, 99, 29}},
    // A window smaller than the screen grows as far as the display allows,
    // and comes back at its old size, showing the cursor.
    {"a 60x20 window in a large buffer grows to 80x25",
     console({120, 9001}, {0, 0, 59, 19}, {0, 2}),
     ScreenBuffer::Found,
     0,
     {0, 2},
     CellRect{0, 2, 79, 26},
     2 + 25,
     CellRect{0, 8, 59, 27}},
    {"a display too small for 80x25: the largest window",
     console({120, 9001}, {0, 0, 59, 19}, {0, 0}, {70, 22}),
     ScreenBuffer::Found,
     0,
     {0, 0},
     CellRect{0, 0, 69, 21},
     25,
     CellRect{0, 6, 59, 25}},
    {"a window scrolled right stays where the screen fits",
     console({200, 9001}, {150, 0, 199, 29}, {0, 0}),
     ScreenBuffer::Found,
     0,
     {120, 0},
     CellRect{120, 0, 199, 29},
     25,
     CellRect{120, 0, 169, 29}},
    // Too small a buffer: one of its own, the first left alone.
    {"60x20: a second buffer",
     console({60, 20}, {0, 0, 59, 19}, {0, 5}),
     ScreenBuffer::Second,
     0,
     {0, 0},
     CellRect{0, 0, 79, 24},
     25,
     std::nullopt},
    {"wide but short: a second buffer",
     console({200, 20}, {0, 0, 199, 19}, {0, 19}),
     ScreenBuffer::Second,
     0,
     {0, 0},
     CellRect{0, 0, 79, 24},
     25,
     std::nullopt},
    // A pseudo-console: drawn in, below the cursor; no window, no buffer.
    {"pseudo-console 120x30",
     console({120, 30}, {0, 0, 119, 29}, {0, 3}, {120, 30}, true),
     ScreenBuffer::Found,
     0,
     {0, 3},
     std::nullopt,
     28,
     std::nullopt},
    {"pseudo-console with the prompt at the bottom",
     console({120, 30}, {0, 0, 119, 29}, {0, 29}, {120, 30}, true),
     ScreenBuffer::Found,
     24,
     {0, 5},
     std::nullopt,
     29,
     std::nullopt},
    {"pseudo-console smaller than the screen: still drawn in",
     console({70, 20}, {0, 0, 69, 19}, {0, 0}, {70, 20}, true),
     ScreenBuffer::Found,
     0,
     {0, 0},
     std::nullopt,
     19,
     std::nullopt},
};

class ChoosesLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChoosesLayout, ForTheConsoleFound) {
    const LayoutCase& c = GetParam();
    const Layout layout = chooseLayout(c.found);
    EXPECT_EQ(layout.buffer, c.buffer);
    EXPECT_EQ(layout.scrollUp, c.scrollUp);
    EXPECT_EQ(layout.origin, c.origin);
    EXPECT_EQ(layout.window, c.window);
    if (layout.window && layout.buffer == ScreenBuffer::Found) {
        // Never a window of nothing, and the screen inside it where it fits.
        EXPECT_GE(layout.window->columns(), std::min(80, c.found.largestWindow.columns));
        EXPECT_GE(layout.window->rows(), std::min(25, c.found.largestWindow.rows));
        EXPECT_LE(layout.window->top, layout.origin.row);
    }
    EXPECT_EQ(windowAtEnd(c.found, layout, c.cursorRow), c.windowAtEnd);
    if (const auto end = windowAtEnd(c.found, layout, c.cursorRow)) {
        EXPECT_EQ(end->columns(), c.found.window.columns());
        EXPECT_EQ(end->rows(), c.found.window.rows());
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, ChoosesLayout, ::testing::ValuesIn(LayoutCases));

TEST(PseudoConsole, IsToldByTheWindowClassAlone) {
    struct Case {
        const char* name;
        ConsoleHost host;
        bool pseudo;
    };
    const Case cases[] = {
        {"Windows Terminal's stand-in window", {true, L"PseudoConsoleWindow"}, true},
        {"the classic console window", {true, L"ConsoleWindowClass"}, false},
        {"wine on a terminal: a hidden window of its own", {true, L"WineConsoleClass"}, false},
        {"no window at all", {false, L""}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPseudoConsole(c.host), c.pseudo) << c.name;
}

}  // namespace
}  // namespace vx::windows
