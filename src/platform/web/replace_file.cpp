// A page has no current directory to write in: the file is offered to the
// visitor as a download under its name, and the browser saves it.
#include "forms/replace_file.hpp"

#include "platform/web/host.hpp"

namespace vx::forms {

// Never throws, and `write` has nothing to write to: the bytes go to the page
// whole, in memory, and a download can neither be refused for its name (the
// browser adjusts what its file system cannot hold) nor run out of disk
// halfway. So the error line stays for failures that can happen here.
void replaceFile(const std::string& name, std::string_view content, WriteBytes) {
    web::host::offerFile(name, content);
}

}  // namespace vx::forms
