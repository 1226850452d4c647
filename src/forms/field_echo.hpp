// What the two field readers share: the cursor they show and how they blank
// a cell.
#pragma once

#include "console/console.hpp"

namespace vx::forms {

// A thin underline low in the cell, scan lines 3 to 4.
inline void showFieldCursor(console::Console& console) {
    console.showCursor(3, 4);
}

// A blank in dark grey marks an empty cell of the field; the echo goes on in
// white afterwards.
inline void writeBlank(console::Console& console) {
    console.setColor(console::TextColor::DarkGrey);
    console.writeText(" ");
    console.setColor(console::TextColor::White);
}

// Blanks the cell at `row`, `column` and leaves the cursor on it.
inline void eraseCell(console::Console& console, int row, int column) {
    console.placeCursor(row, column);
    writeBlank(console);
    console.placeCursor(row, column);
}

}  // namespace vx::forms
