#include "platform/web/page_display.hpp"

#include "console/cp437.hpp"
#include "platform/web/host.hpp"

namespace vx::web {

void PageDisplay::describeField(std::string_view question, int line, int lines) {
    host::describeField(console::cp437::toUtf8(question), line, lines);
}

}  // namespace vx::web
