#include "door/line_rate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vx::door {
namespace {

struct RateCase {
    std::optional<std::uint32_t> baud;
    std::optional<std::uint32_t> speed;  // the terminal speed it becomes
    std::size_t bytesPerSecond;
};

// A slow line becomes the highest standard speed not above its rate; a
// local caller, telnet's 38400 and faster lines are left alone.
TEST(SlowLine, TakesOnlyRatesBelowTelnets) {
    const std::vector<RateCase> cases = {
        {2400, 2400, 240},
        {14400, 9600, 1440},
        {300, 300, 30},
        {45, 50, 4},
        {38399, 19200, 3839},
        {0, std::nullopt, 0},
        {38400, std::nullopt, 0},
        {57600, std::nullopt, 0},
        {std::nullopt, std::nullopt, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.baud.value_or(999999));
        EXPECT_EQ(slowLineSpeed(c.baud), c.speed);
        EXPECT_EQ(slowLineBytesPerSecond(c.baud), c.bytesPerSecond);
    }
}

}  // namespace
}  // namespace vx::door
