#pragma once

#include <string>

#include "console/console.hpp"

namespace vx::forms {

// Reads up to ten digits at the cursor and returns them as "(123)456-7890".
std::string readPhoneField(console::Console& console);

}  // namespace vx::forms
