#include "console/pacer.hpp"

#include <cerrno>
#include <ctime>

namespace vx::console {

void SleepingPacer::pause(int steps) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    if (steps > 0) {
        const long long total = static_cast<long long>(steps) * NanosecondsPerStep + until.tv_nsec;
        until.tv_sec += static_cast<time_t>(total / 1'000'000'000);
        until.tv_nsec = static_cast<long>(total % 1'000'000'000);
    }
    // An absolute deadline, so a signal in between neither shortens nor
    // stretches the pause.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        if (onWake_) onWake_();
    }
    if (onWake_) onWake_();
}

}  // namespace vx::console
