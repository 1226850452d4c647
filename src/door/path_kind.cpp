#include <filesystem>
#include <system_error>

#include "door/drop_file.hpp"

namespace vx::door {

PathKind pathKindOf(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return PathKind::Missing;
    return std::filesystem::is_regular_file(status) ? PathKind::RegularFile : PathKind::Other;
}

}  // namespace vx::door
