#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "forms/replace_file.hpp"

namespace vx::forms {

enum class ApplicationKind { Artist, Site, Mod };

// The file's name for an abbreviation: "<abbreviation>-vxri.app", spelled as
// the user sees it (UTF-8 in a UTF-8 locale). Throws RuntimeFailure for an
// abbreviation that would name something outside the current directory.
std::string applicationFileName(std::string_view abbreviation, console::Encoding nameEncoding);

// The file's bytes: CP437 lines, each ended by CR LF.
std::string applicationFileContent(ApplicationKind kind, std::span<const std::string> answers);

// Writes "<abbreviation>-vxri.app" into `files` from the kind's answers in
// the order of its body lines; the second answer is the abbreviation. An
// earlier file of that name is replaced whole, or left as it was when the
// write fails. The file is closed on return. Throws RuntimeFailure, with the
// store's reason, when the file cannot be written.
void writeApplicationFile(FileStore& files, ApplicationKind kind,
                          std::span<const std::string> answers,
                          console::Encoding nameEncoding = console::Encoding::Cp437);

}  // namespace vx::forms
