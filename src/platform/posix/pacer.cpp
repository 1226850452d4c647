#include "platform/posix/pacer.hpp"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace vx::posix {

PaceClock::time_point pauseDeadline(std::optional<PaceClock::time_point> previous,
                                    PaceClock::time_point now, int steps) {
    const auto length = std::chrono::duration_cast<PaceClock::duration>(std::chrono::nanoseconds(
        static_cast<long long>(std::max(steps, 0)) * SleepingPacer::NanosecondsPerStep));
    if (previous && *previous <= now && now - *previous < length) return *previous + length;
    return now + length;
}

void SleepingPacer::pause(int steps) {
    // An absolute deadline, so a signal in between neither shortens nor
    // stretches the pause. steady_clock is CLOCK_MONOTONIC.
    const PaceClock::time_point until = pauseDeadline(deadline_, PaceClock::now(), steps);
    deadline_ = until;
    const auto sinceEpoch = until.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        if (onWake_) onWake_();
    }
    if (onWake_) onWake_();
}

}  // namespace vx::posix
