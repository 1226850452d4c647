#include "platform/posix/pacer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace vx::posix {
namespace {

using namespace std::chrono_literals;

// Time as offsets from an arbitrary start.
PaceClock::time_point at(std::chrono::microseconds offset) {
    return PaceClock::time_point{} + 1h + offset;
}

TEST(PauseDeadline, RunsOfFramesKeepToTheirScheduleDespiteLateWakeUps) {
    struct Case {
        const char* what;
        std::optional<std::chrono::microseconds> previous;
        std::chrono::microseconds now;
        int steps;
        std::chrono::microseconds deadline;
    };
    const std::array<Case, 6> cases = {{
        {"a first pause counts from now", std::nullopt, 0us, 3000, 30'000us},
        {"a late wake-up is made up by the next frame", 30'000us, 30'190us, 3000, 60'000us},
        {"one step is ten microseconds", 30'000us, 30'001us, 1, 30'010us},
        {"after a wait for a key it counts from now", 30'000us, 5'000'000us, 3000, 5'030'000us},
        {"a stall longer than the pause resynchronises", 30'000us, 60'000us, 3000, 90'000us},
        {"a pause of no steps ends at once", std::nullopt, 70us, 0, 70us},
    }};
    for (const Case& c : cases) {
        const PaceClock::time_point previous = c.previous ? at(*c.previous) : NoPause;
        EXPECT_EQ(pauseDeadline(previous, at(c.now), c.steps), at(c.deadline)) << c.what;
    }
}

}  // namespace
}  // namespace vx::posix
