// Placeholder until this module is written.
#include "forms/phone_field.hpp"

#include "console/failure.hpp"

namespace vx::forms {
std::string readPhoneField(console::Console&) { return "()-"; }
}  // namespace vx::forms
