// Screens and text as ANSI art files: CP437 bytes with ANSI-BBS colours and a
// SAUCE record, the form the art scene's viewers and ansilove read.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace vx::screenshots {

// What the SAUCE record says about a picture.
struct Sauce {
    std::string_view title;   // up to 35 characters
    std::string_view author;  // up to 20
    std::string_view group;   // up to 20
    std::string_view date;    // CCYYMMDD
    int columns = console::Screen::Columns;
    int rows = console::Screen::Rows;
};

inline constexpr std::size_t SauceSize = 128;

// The screen's cells as ANSI: each colour change as SGR 0, bold for the
// bright foregrounds (1 + 30-37) and 40-47, blanks at the end of a row left
// out. Built from the cells, not from a terminal stream, so a viewer that
// knows nothing of autowrap-off shows exactly the model.
std::string ansiFromScreen(const console::Screen& screen);

// CP437 text with CR LF line ends, as it stands, in light grey on black.
std::string ansiFromText(std::string_view cp437Text);

// `body`, then the end-of-file mark and the 128-byte SAUCE record.
std::string withSauce(std::string_view body, const Sauce& sauce);

}  // namespace vx::screenshots
