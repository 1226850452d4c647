// The group's header art, shared by the form screens, the abandon screen and
// the application file.
#pragma once

#include <array>
#include <string_view>

namespace vx::screens {

// The seven header rows (CP437): five rows of logo art, the spaced name and
// the rule.
extern const std::array<std::string_view, 7> FormHeader;

}  // namespace vx::screens
