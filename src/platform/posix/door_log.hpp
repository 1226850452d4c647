// Where the sysop reads the door's lines on POSIX: syslog (ident
// vexari-apply-door, facility user) when a daemon listens, and always also
// the log file the settings name. Never standard error: a door's standard
// error is the caller's screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/door_log.hpp"

namespace vx::posix {

class SysopLog : public door::LogSink {
  public:
    SysopLog();
    ~SysopLog() override;
    SysopLog(const SysopLog&) = delete;
    SysopLog& operator=(const SysopLog&) = delete;

    // The node the lines are about, from when it is known ("n3", "none").
    void setNode(std::string node) { node_ = std::move(node); }
    // Opens the log file (appended to, group-readable, never through a
    // symbolic link); the lines written before go into it first. False when
    // it cannot be opened, which is said on syslog.
    bool openFile(const std::string& path);
    void line(std::string_view text) override;

  private:
    void toFile(const std::string& entry) const;

    int file_ = -1;
    std::string node_;
    std::vector<std::string> early_;  // lines from before the file was open
};

}  // namespace vx::posix
