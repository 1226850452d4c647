// The sysop's settings file, door.conf: NAME=value lines, read the same on
// every platform. Nothing else sets the door up: the environment, which a
// caller can reach (telnet NEW-ENVIRON, sshd AcceptEnv), gives only the few
// names the file lists in VXRI_FROM_ENV, and never a path.
//
// A value is words as a shell would take them, without anything a shell
// would run: 'single quotes' keep every byte, "double quotes" keep all but
// \" and \\, a backslash outside quotes keeps the next byte, and # starts a
// comment only at the start of a word outside quotes (so VXRI_SPOOL=
// "/srv/sp#1" and /srv/sp#1 are both that path). A value of several words
// is those words with one space between, but for VXRI_NOTIFY, whose words
// are the command and its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::door {

// Larger than any settings file a sysop writes; a bigger one is refused.
inline constexpr std::size_t MaxSettingsFileSize = std::size_t{64} * 1024;

struct DoorSettings {
    std::string spool = "/var/spool/vexari-apply";
    std::string workBase = "/tmp";
    std::string keep;  // where an application goes when the spool cannot take it
    std::string log;   // the sysop's log file; empty: door.log in the spool
    std::uint32_t idleSeconds = 600;
    std::uint32_t holdSeconds = 3;
    std::string lang;                 // the locale for callers that do not answer
    std::vector<std::string> notify;  // the command and its arguments; empty: none
    std::uint32_t notifyTimeoutSeconds = 10;
    std::vector<std::string> fromEnv;  // names the environment may give
    std::optional<std::string> nodeFromEnv;

    // The log file as set, or its default in the spool.
    std::string logFile() const { return log.empty() ? spool + "/door.log" : log; }
};

struct SettingsReading {
    DoorSettings settings;
    // Why the door cannot start with this file, for the sysop; none when it can.
    std::optional<std::string> refusal;
    // Lines for the sysop's log that do not stop the door.
    std::vector<std::string> notes;
};

// Looks a variable up in the door's environment; none when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the file's text; `fileName` names it in the messages. The names the
// file lists in VXRI_FROM_ENV are then taken from `environment`.
SettingsReading parseSettings(std::string_view text, std::string_view fileName,
                              const Environment& environment = {});

// The words of `text` by the quoting above; none when a quote is not closed.
std::optional<std::vector<std::string>> splitWords(std::string_view text);

}  // namespace vx::door
