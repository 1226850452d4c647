#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vx::forms {

// Reads up to ten digits at the cursor and returns them as "(123)456-7890".
// The caller places the cursor, sets the echo colours and writes the two
// separator dots at the fourth and eighth columns; the digits step over them.
// Enter or Tab end the row and return the number; Esc leads to the abandon
// screen and never returns.
std::string readPhoneField(console::Console& console);

// The number as returned for the digits held: each slice takes what exists, so
// a short number repeats digits, and no digits give "()-".
std::string formatPhoneNumber(std::string_view digits);

}  // namespace vx::forms
