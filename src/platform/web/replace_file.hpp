// The web's file store: a page has no current directory to write in, so
// each file is offered to the visitor as a download under its name, and the
// browser saves it.
#pragma once

#include <string>
#include <string_view>

#include "forms/replace_file.hpp"

namespace vx::web {

class Downloads : public forms::FileStore {
  public:
    // Always written: the bytes go to the page whole, in memory, and a
    // download can neither be refused for its name (the browser adjusts what
    // its file system cannot hold) nor run out of disk halfway. So the error
    // line stays for failures that can happen here.
    forms::Replacement replaceFile(const std::string& name, std::string_view content) override;
};

}  // namespace vx::web
