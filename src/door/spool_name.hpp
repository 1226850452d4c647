// The names finished applications take in the board's spool:
// TIME-NODE-ABBR-vxri.app, TIME in UTC (20261224T081500Z) whatever the
// host's zone, NODE the board's node (n3) or "none", ABBR the group's
// abbreviation as the program named the file. Each part is made of bytes
// that can be neither an option, nor a path, nor a glob.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vx::door {

// The time part, in UTC; computed from the calendar, so no zone setting of
// the host or the environment can reach it.
std::string spoolStamp(std::chrono::sys_seconds time);

// A part of a name: bytes outside A-Z, a-z, 0-9 become "_", and an empty
// part is "_".
std::string spoolNamePart(std::string_view text);

// The node as the spool name has it: "n" and the node's letters, digits and
// underscores (16 at most), or "none" when nothing of it is left.
std::string spoolNode(std::optional<std::string_view> node);

// The stem of the n-th name for a file (the first is n = 0): STEM, STEM.1,
// STEM.2, ... each followed by "-vxri.app".
std::string spoolFileName(std::string_view stem, unsigned n);

}  // namespace vx::door
