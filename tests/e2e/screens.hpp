// What the e2e tests look for on the program's screens, and the ways to
// reach them.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <string_view>

#include "e2e/pty_terminal.hpp"

namespace vx::e2e {

inline constexpr int kBlack = 0;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kWhite = 15;

inline constexpr std::string_view kThanksFirst =
    " thanks for fillin out this application.. please send it to my board duskwell";
inline constexpr std::string_view kPlea =
    "    hope ya fill this app out.. we need more modders/artists/sites! lates.. ";
inline constexpr std::string_view kErrorLine = "..aye.. there a err0r?";

// The menu is drawn with its first entry selected.
inline bool menuReady(const PtyTerminal& t) {
    return t.text(17, 33, 10) == "Artist App" && t.text(20, 33, 10) == "Quit 2 Dos" &&
           t.cell(17, 33).fg == kWhite;
}

// Picks the artist form; true once its first field waits for keys.
inline bool openArtistForm(PtyTerminal& t) {
    if (!t.waitUntil([&] { return menuReady(t); })) return false;
    t.send(key::Enter);
    return t.waitUntil([&] {
        return t.text(8, 30, 18) == "artist application" && t.cursorVisible() &&
               t.cursorRow() == 9 && t.cursorColumn() == 23;
    });
}

// Esc in the artist form's first field; true once the abandon screen shows.
inline bool openAbandonScreen(PtyTerminal& t) {
    if (!openArtistForm(t)) return false;
    t.send(key::Esc);
    return t.waitUntil([&] { return t.text(8, 1, static_cast<int>(kPlea.size())) == kPlea; });
}

// "Quit 2 Dos"; true once the closing message shows.
inline bool openThanksScreen(PtyTerminal& t) {
    if (!t.waitUntil([&] { return menuReady(t); })) return false;
    t.send(key::Up);
    t.send(key::Enter);
    return t.waitUntil(
        [&] { return t.text(1, 1, static_cast<int>(kThanksFirst.size())) == kThanksFirst; });
}

// The terminal as it was before the run: modes, cursor, main screen.
inline void expectTerminalHandedBack(const PtyTerminal& t) {
    const termios now = t.modes();
    EXPECT_NE(now.c_lflag & ECHO, 0u) << "echo is still off";
    EXPECT_NE(now.c_lflag & ICANON, 0u) << "the line discipline is still raw";
    EXPECT_TRUE(sameModes(now, t.modesBefore())) << "the terminal modes differ from before the run";
    EXPECT_TRUE(t.cursorVisible()) << "the cursor was left hidden";
    EXPECT_EQ(t.cursorShape(), kBlockCursor) << "the cursor keeps the fields' shape";
    EXPECT_FALSE(t.altScreen()) << "the program left the alternate screen on";
}

}  // namespace vx::e2e
