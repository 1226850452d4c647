// The sysop's lines. A door's standard error is the caller's screen, so no
// line for the sysop ever goes there: each platform fills this sink with
// where its sysop reads (syslog and a log file on POSIX, a file beside the
// drop file on Windows). The lines every platform's door writes alike are
// made here, so they read the same on each.
#pragma once

#include <string>
#include <string_view>

namespace vx::door {

class LogSink {
  public:
    virtual ~LogSink() = default;
    // One line, without its end; a sink that cannot write loses the line
    // rather than stopping the door.
    virtual void line(std::string_view text) = 0;
};

// The caller's terminal cannot show the program.
inline constexpr std::string_view AsciiCallerLine =
    "vexari-apply needs an ANSI terminal; set yours to ANSI and come back.\r\n";
inline constexpr std::string_view AsciiLogLine = "the caller's terminal is ASCII; ended";

// A fault of the set-up: all the caller learns of it.
inline constexpr std::string_view CannotTakeLine = "the board cannot take applications right now";

// A drop file's problem, as the reader words it.
std::string dropFileLogLine(std::string_view problem);

// A setting kept for old settings files that no longer does anything.
std::string unusedSettingLogLine(std::string_view name);

}  // namespace vx::door
