// The sysop's log for the DOOR32 door: a file beside the drop file, or the
// one VXRI_LOG names. Never anything for the caller's screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/door_log.hpp"

namespace vx::windows {

// Where the log goes for a drop file at `dropFile`: `override` (VXRI_LOG)
// where given, else vexari-apply.log in the drop file's folder.
std::string doorLogPath(std::string_view dropFile, const char* override);

class DoorLog : public door::LogSink {
  public:
    explicit DoorLog(std::string path) : path_(std::move(path)) {}
    void setNode(std::optional<unsigned> node) { node_ = node; }
    // One line, with the time and the node; a log that cannot be written
    // loses the line rather than stopping the door.
    void line(std::string_view text) override;

  private:
    std::string path_;
    std::optional<unsigned> node_;
};

}  // namespace vx::windows
