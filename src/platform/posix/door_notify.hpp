// The sysop's command after each landing (VXRI_NOTIFY): run with no shell
// and no PATH search, in a process group of its own, input from /dev/null,
// its output read to a small cap for the log. At its limit it is ended with
// its whole group, and the door never waits for it longer than the limit
// and a short grace, whatever it left running (a child in the background
// that holds its output open included).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "door/door_log.hpp"

namespace vx::posix {

// Runs `command` (its words) with the landed file's path as the last
// argument; says on the log when it failed or did not end in time, with
// what it printed.
void notify(const std::vector<std::string>& command, const std::string& path,
            std::chrono::seconds limit, door::LogSink& log);

}  // namespace vx::posix
