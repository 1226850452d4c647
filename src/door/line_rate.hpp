// The caller's line as the drop file gives its rate: a modem, or a board
// that emulates one, is slower than the frames the program would send, so
// its rate is what the channel counts as unsent (the frames behind are then
// skipped, never queued). 0 is a local caller; 38400, what boards write for
// telnet, and anything above tell nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vx::door {

// Below this a drop file's rate is a slow line.
inline constexpr std::uint32_t FastLine = 38400;

// A slow line's rate in bits a second, none for a local or fast caller.
std::optional<std::uint32_t> slowLineBaud(std::optional<std::uint32_t> baud);

// The bytes a second a slow line carries (8 bits, a start and a stop bit);
// 0 for a line too fast to matter.
std::size_t slowLineBytesPerSecond(std::optional<std::uint32_t> baud);

// The highest of the standard terminal speeds (50 to 19200) not above a slow
// line's rate, for a platform that gives the line's speed to its terminal
// (a pseudo-terminal); none for a local or fast caller.
std::optional<std::uint32_t> slowLineSpeed(std::optional<std::uint32_t> baud);

}  // namespace vx::door
