// Placeholder until this module is written.
#include "forms/application_file.hpp"

#include "console/failure.hpp"

namespace vx::forms {
const std::array<std::string_view, 7> FormHeader{};
void writeApplicationFile(ApplicationKind, std::span<const std::string>, console::Encoding) {
    throw console::RuntimeFailure("not written yet");
}
}  // namespace vx::forms
