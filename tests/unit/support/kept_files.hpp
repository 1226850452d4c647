// A file store in memory: what a run wrote, by name, or a refusal on demand.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "forms/replace_file.hpp"

namespace vx::testing {

class KeptFiles : public forms::FileStore {
  public:
    forms::Replacement replaceFile(const std::string& name, std::string_view content) override {
        if (refusal) return forms::Replacement::refused(*refusal);
        files[name] = std::string(content);
        return forms::Replacement::done();
    }

    // The bytes last given to `name`; "" when it was never written.
    std::string read(const std::string& name) const {
        const auto found = files.find(name);
        return found == files.end() ? std::string() : found->second;
    }

    std::map<std::string, std::string> files;
    std::optional<std::string> refusal;  // set: every replacement is refused so
};

}  // namespace vx::testing
