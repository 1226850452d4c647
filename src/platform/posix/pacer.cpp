#include "platform/posix/pacer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vx::posix {

void SleepingPacer::pause(int steps) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::microseconds;
    // An absolute deadline, so a signal in between neither shortens nor
    // stretches the pause.
    const auto until = Clock::now() + std::chrono::nanoseconds(
                                          static_cast<long long>(std::max(steps, 0)) *
                                          NanosecondsPerStep);
    for (auto left = until - Clock::now(); left > Clock::duration::zero();
         left = until - Clock::now()) {
        // usleep takes less than a second at a time.
        const auto wait = std::min<long long>(std::chrono::ceil<microseconds>(left).count(), 999'999);
        if (::usleep(static_cast<useconds_t>(wait)) != 0 && errno == EINTR && onWake_) onWake_();
    }
    if (onWake_) onWake_();
}

}  // namespace vx::posix
