#include "screens/form_header.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "forms/forms.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::forms {
namespace {

using namespace console::cp437::literals;
using console::TextColor;
using screens::FormHeader;

constexpr unsigned char Shade = 176;  // ░
constexpr unsigned char Solid = 178;  // ▓

// Where each art row holds its "▓" and "░", its length and its leading spaces
// (row 1: of the art before its "▓" and the signature).
struct ArtRow {
    int row;
    std::size_t length;
    std::size_t leadingSpaces;
    std::vector<int> solids;
    std::vector<int> shades;
};

const std::vector<ArtRow> artRows = {
    {1, 79, 3, {68}, {}},
    {2, 75, 4, {42}, {}},
    {3, 78, 0, {22, 59, 67, 75}, {1, 2, 77, 78}},
    {4, 75, 4, {13, 26, 35, 47}, {11}},
    {5, 79, 0, {3, 10, 55, 77}, {}},
};

std::vector<int> columnsOf(std::string_view text, unsigned char ch) {
    std::vector<int> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == ch) out.push_back(static_cast<int>(i) + 1);
    }
    return out;
}

TEST(FormHeader, ArtRowsHaveTheirShape) {
    const std::string_view allowed = " ░▓█▄▀"_cp;
    for (const ArtRow& expected : artRows) {
        SCOPED_TRACE("row " + std::to_string(expected.row));
        std::string_view text = FormHeader[static_cast<std::size_t>(expected.row - 1)];
        ASSERT_EQ(text.size(), expected.length);
        EXPECT_EQ(columnsOf(text, Solid), expected.solids);
        EXPECT_EQ(columnsOf(text, Shade), expected.shades);
        if (expected.row == 1) {
            EXPECT_EQ(text.substr(67), "▓  qz.vexari"_cp);
            text = text.substr(0, 67);
        }
        EXPECT_EQ(text.find_first_not_of(' '), expected.leadingSpaces);
        EXPECT_NE(text.back(), ' ');
        EXPECT_EQ(text.find_first_not_of(allowed), std::string_view::npos);
    }
    EXPECT_EQ(FormHeader[2].substr(0, 2), "░░"_cp);
    EXPECT_EQ(FormHeader[2][75], ' ');
    EXPECT_EQ(FormHeader[4].substr(0, 3), "▀▀▓"_cp);
    EXPECT_EQ(FormHeader[4].substr(76), "▓▀▀"_cp);
}

TEST(FormHeader, NameRowAndRule) {
    std::string name(77, ' ');
    name.replace(2, 1, "▒"_cp);
    name.replace(76, 1, "▒"_cp);
    for (const auto& [column, letter] :
         {std::pair{10, 'v'}, {24, 'e'}, {34, 'x'}, {43, 'a'}, {56, 'R'}, {69, 'i'}}) {
        name[static_cast<std::size_t>(column - 1)] = letter;
    }
    EXPECT_EQ(FormHeader[5], name);

    std::string rule;
    rule += "█"_cp;
    for (int i = 0; i < 77; ++i) rule += "▀"_cp;
    rule += "▓"_cp;
    EXPECT_EQ(FormHeader[6], rule);
}

struct Colours {
    TextColor fg;
    TextColor bg;
};

// The painting's colours, from the places of the shades above rather than
// from the characters, so that the art and its painting are checked apart.
Colours expectedColours(int row, int column) {
    const auto& art = artRows[static_cast<std::size_t>(row - 1)];
    const auto has = [column](const std::vector<int>& columns) {
        return std::find(columns.begin(), columns.end(), column) != columns.end();
    };
    if (row == 1 && column >= 69) return {TextColor::LightGrey, TextColor::Black};
    if (row == 5 && (column <= 3 || column >= 77)) return {TextColor::LightGrey, TextColor::Black};
    if (has(art.solids)) return {TextColor::White, TextColor::LightGrey};
    if (has(art.shades)) return {TextColor::DarkGrey, TextColor::Black};
    return {TextColor::White, TextColor::Black};
}

TEST(PaintFormHeader, PaintsEveryCellByTheRule) {
    testing::TestConsole t;
    t.console.setColor(TextColor::White, TextColor::Black);
    t.console.clearScreen();
    paintFormHeader(t.console);
    const console::Screen& screen = t.screen();

    for (int row = 1; row <= 7; ++row) {
        const std::string_view text = FormHeader[static_cast<std::size_t>(row - 1)];
        for (int column = 1; column <= 80; ++column) {
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
            const console::Cell& cell = screen.cell(row, column);
            if (column > static_cast<int>(text.size())) {
                EXPECT_EQ(cell.ch, ' ');
                continue;
            }
            EXPECT_EQ(cell.ch,
                      static_cast<unsigned char>(text[static_cast<std::size_t>(column - 1)]));
            const Colours expected = row <= 5 ? expectedColours(row, column)
                                              : Colours{TextColor::LightGrey, TextColor::Black};
            EXPECT_EQ(cell.fg, expected.fg);
            EXPECT_EQ(cell.bg, expected.bg);
        }
    }
    EXPECT_EQ(testing::rowText(screen, 8), std::string(80, ' '));
    EXPECT_EQ(screen.cursorRow(), 8);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.foreground(), TextColor::LightGrey);
    EXPECT_EQ(screen.background(), TextColor::Black);
}

}  // namespace
}  // namespace vx::forms
