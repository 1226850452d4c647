/*
 * Builds sysop log lines and adds no line end, as LogSink::line expects.
 */
#include "door/door_log.hpp"

namespace vx::door {

std::string dropFileLogLine(std::string_view problem) {
    return "drop file: " + std::string(problem);
}

std::string unusedSettingLogLine(std::string_view name) {
    // A string_view has no + with a literal, hence the copy.
    return std::string(name) +
           " is no longer used (the door runs the program itself); the setting is ignored";
}

}  // namespace vx::door
