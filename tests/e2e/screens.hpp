// What the e2e tests look for on the program's screens, and the ways to
// reach them.
#pragma once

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

}  // namespace vx::e2e
