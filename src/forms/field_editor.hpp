#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vx::forms {

// The input filter of a text field. Any value outside 1-7 filters nothing.
enum class FieldMode : int {
    Any = 0,
    Upper = 1,
    Lower = 2,
    Digits = 3,
    UpperNoDigits = 4,
    LowerNoDigits = 5,
    YesNo = 6,
    Capitalised = 7,
};

// Reads one answer of at most `maxLength` characters at the cursor. The caller
// places the cursor, sets the echo colours and leaves room for the whole text
// on the row. Enter or Tab end the row and return the text; Esc leads to the
// abandon screen and never returns.
std::string readField(console::Console& console, int maxLength, FieldMode mode);

// The mode's filter for one printable CP437 character, judged against the text
// typed so far: the character to append, or nothing when the mode rejects it.
std::optional<char> filterKey(FieldMode mode, char ch, std::string_view textSoFar);

}  // namespace vx::forms
