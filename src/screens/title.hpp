// The first screen: the vexari logo in rows 5-15 and the title typed into row 4.
#pragma once

#include <span>
#include <string_view>

#include "console/console.hpp"

namespace vx::screens {

// One stretch of a logo row in one colour pair.
struct LogoRun {
    std::string_view text;  // CP437
    console::TextColor fg;
    console::TextColor bg;
};

inline constexpr int LogoFirstRow = 5;
inline constexpr int LogoLastRow = 15;

// The runs of screen row `row` (LogoFirstRow to LogoLastRow), left to right
// from column 1.
std::span<const LogoRun> logoRow(int row);

// Paints the logo in rows 5-15 and types the title into row 4. Leaves the
// cursor at row 5, column 1, white on black in force.
void showTitle(console::Console& console);

}  // namespace vx::screens
