#include "screenshots/ansi_picture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/keys.hpp"
#include "screens/menu.hpp"
#include "screens/title.hpp"
#include "support/colour_order.hpp"
#include "support/test_console.hpp"

namespace vx::screenshots {
namespace {

using console::Cell;
using console::Screen;
using console::TextColor;

// Reads .ans bytes back the way an ANSI viewer does: SGR 0, 1, 30-37 and
// 40-47, CR LF, and a wrap after column 80.
Screen decode(std::string_view ans) {
    Screen screen;
    int fg = 7;
    int bg = 0;
    bool bold = false;
    int row = 1;
    int column = 1;
    for (std::size_t i = 0; i < ans.size(); ++i) {
        const char ch = ans[i];
        if (ch == '\x1b') {
            const std::size_t end = ans.find('m', i);
            std::string_view params = ans.substr(i + 2, end - i - 2);
            while (!params.empty()) {
                const std::size_t semi = params.find(';');
                const int p = std::stoi(std::string(params.substr(0, semi)));
                if (p == 0) fg = 7, bg = 0, bold = false;
                if (p == 1) bold = true;
                if (p >= 30 && p <= 37) fg = testing::pcFromAnsi[static_cast<std::size_t>(p - 30)];
                if (p >= 40 && p <= 47) bg = testing::pcFromAnsi[static_cast<std::size_t>(p - 40)];
                params = semi == std::string_view::npos ? "" : params.substr(semi + 1);
            }
            i = end;
        } else if (ch == '\r') {
            column = 1;
        } else if (ch == '\n') {
            ++row;
        } else {
            screen.setColor(static_cast<TextColor>(fg + (bold ? 8 : 0)),
                            static_cast<TextColor>(bg));
            screen.placeCursor(row, column);
            screen.writeText(std::string(1, ch));
            if (++column > Screen::Columns) column = 1, ++row;
        }
    }
    return screen;
}

TEST(AnsiPicture, TitleAndMenuReadBackAsTheModelsCells) {
    testing::TestConsole t;
    t.keys.add(console::keys::Esc);
    screens::showTitle(t.console);
    screens::MainMenu menu;
    screens::runMainMenu(t.console, menu);
    const Screen decoded = decode(ansiFromScreen(t.screen()));
    for (int row = 1; row <= Screen::Rows; ++row) {
        for (int column = 1; column <= Screen::Columns; ++column) {
            const Cell& want = t.screen().cell(row, column);
            const Cell& got = decoded.cell(row, column);
            // A blank on black is left out of the file; its foreground shows nowhere.
            if (want.ch == ' ' && want.bg == TextColor::Black) {
                EXPECT_EQ(got.bg, TextColor::Black) << row << "," << column;
                EXPECT_EQ(got.ch, ' ') << row << "," << column;
            } else {
                EXPECT_EQ(got, want) << row << "," << column;
            }
        }
    }
}

std::uint32_t little(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

TEST(AnsiPicture, SauceRecordDescribesAn80ColumnAnsiWithoutIceColour) {
    const std::string body = "\x1b[0;37;40mhi\x1b[0m";
    const std::string file =
        withSauce(body, {"a title", "an author", "vexari", "20261223", 80, 25});
    ASSERT_EQ(file.size(), body.size() + 1 + SauceSize);
    EXPECT_EQ(file.substr(0, body.size()), body);
    EXPECT_EQ(file[body.size()], '\x1a');
    const std::string_view sauce = std::string_view(file).substr(body.size() + 1);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    EXPECT_EQ(sauce.substr(7, 35), std::string("a title").append(28, ' '));
    EXPECT_EQ(sauce.substr(42, 20), std::string("an author").append(11, ' '));
    EXPECT_EQ(sauce.substr(62, 20), std::string("vexari").append(14, ' '));
    EXPECT_EQ(sauce.substr(82, 8), "20261223");
    EXPECT_EQ(little(sauce.substr(90, 4)), body.size());
    EXPECT_EQ(sauce[94], 1);  // DataType: character
    EXPECT_EQ(sauce[95], 1);  // FileType: ANSi
    EXPECT_EQ(little(sauce.substr(96, 2)), 80u);
    EXPECT_EQ(little(sauce.substr(98, 2)), 25u);
    EXPECT_EQ(sauce[105] & 1, 0);  // iCE colour off
}

// The end-of-file mark or an escape among the cells would cut or garble the picture.
TEST(AnsiPicture, ControlBytesAreRefused) {
    for (const char* control : {"\x1a", "\x1b", "\r", "\n", "\t"}) {
        Screen screen;
        screen.writeText(control);
        EXPECT_THROW(ansiFromScreen(screen), std::invalid_argument) << int(control[0]);
    }
    EXPECT_THROW(ansiFromText("a\x1a"), std::invalid_argument);
    EXPECT_NO_THROW(ansiFromText("a\r\nb\r\n"));
}

}  // namespace
}  // namespace vx::screenshots
