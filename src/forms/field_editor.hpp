#pragma once

#include <string>

#include "console/console.hpp"

namespace vx::forms {

// The input filter of a text field. Any value outside 1-7 filters nothing.
enum class FieldMode : int {
    Any = 0, Upper = 1, Lower = 2, Digits = 3, UpperNoDigits = 4, LowerNoDigits = 5, YesNo = 6,
    Capitalised = 7,
};

// Reads one answer of at most `maxLength` characters at the cursor.
std::string readField(console::Console& console, int maxLength, FieldMode mode);

}  // namespace vx::forms
