#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "console/cp437.hpp"

namespace vx::forms {

enum class ApplicationKind { Artist, Site, Mod };

// The seven header rows (CP437) that head the form screens, the abandon screen
// and the application file.
extern const std::array<std::string_view, 7> FormHeader;

// Writes "<abbreviation>-vxri.app" in the current directory from the kind's
// answers in the order of its body lines; the second answer is the
// abbreviation. Throws RuntimeFailure when the file cannot be written.
void writeApplicationFile(ApplicationKind kind, std::span<const std::string> answers,
                          console::Encoding nameEncoding = console::Encoding::Cp437);

}  // namespace vx::forms
