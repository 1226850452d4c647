#include "platform/web/replace_file.hpp"

#include "platform/web/host.hpp"

namespace vx::web {

forms::Replacement Downloads::replaceFile(const std::string& name, std::string_view content) {
    host::offerFile(name, content);
    return forms::Replacement::done();
}

}  // namespace vx::web
