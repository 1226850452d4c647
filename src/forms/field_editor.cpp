// Placeholder until this module is written.
#include "forms/field_editor.hpp"

#include "console/failure.hpp"

namespace vx::forms {
std::string readField(console::Console&, int, FieldMode) { return {}; }
}  // namespace vx::forms
