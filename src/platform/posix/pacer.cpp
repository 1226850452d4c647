#include "platform/posix/pacer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vx::posix {

PaceClock::time_point pauseDeadline(PaceClock::time_point previous, PaceClock::time_point now,
                                    int steps) {
    const PaceClock::duration length = console::Pacer::length(steps);
    // Compared as a distance back from now, which NoPause never is within.
    if (previous != NoPause && previous <= now && now - previous < length) {
        return previous + length;
    }
    return now + length;
}

void SleepingPacer::pause(int steps) {
    // Sleeps to an absolute deadline, so a signal in between neither shortens
    // nor stretches the pause: after one, the rest of the time is slept.
    const PaceClock::time_point until = pauseDeadline(deadline_, PaceClock::now(), steps);
    deadline_ = until;
    for (auto left = until - PaceClock::now(); left > PaceClock::duration::zero();
         left = until - PaceClock::now()) {
        // usleep takes less than a second at a time.
        const auto wait = std::min<long long>(
            std::chrono::ceil<std::chrono::microseconds>(left).count(), 999'999);
        if (::usleep(static_cast<useconds_t>(wait)) != 0 && errno == EINTR && onWake_) onWake_();
    }
    if (onWake_) onWake_();
}

}  // namespace vx::posix
