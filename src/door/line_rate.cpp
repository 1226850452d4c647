#include "door/line_rate.hpp"

#include <array>

namespace vx::door {

namespace {

// The terminal speeds below 38400, fastest first.
constexpr std::array<std::uint32_t, 14> Speeds = {19200, 9600, 4800, 2400, 1800, 1200, 600,
                                                  300,   200,  150,  134,  110,  75,   50};

}  // namespace

std::optional<std::uint32_t> slowLineBaud(std::optional<std::uint32_t> baud) {
    if (!baud || *baud == 0 || *baud >= FastLine) return std::nullopt;
    return baud;
}

std::size_t slowLineBytesPerSecond(std::optional<std::uint32_t> baud) {
    const auto slow = slowLineBaud(baud);
    return slow ? *slow / 10 : 0;
}

std::optional<std::uint32_t> slowLineSpeed(std::optional<std::uint32_t> baud) {
    const auto slow = slowLineBaud(baud);
    if (!slow) return std::nullopt;
    for (const std::uint32_t speed : Speeds) {
        if (speed <= *slow) return speed;
    }
    // Below 50 bps: the slowest there is.
    return Speeds.back();
}

}  // namespace vx::door
