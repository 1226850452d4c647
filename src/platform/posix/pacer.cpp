#include "platform/posix/pacer.hpp"

#include <time.h>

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
    // nor stretches the pause: after one, the rest of the time is slept. The
    // steady clock is the monotonic one, so the clock is read once a pause.
    static_assert(PaceClock::is_steady);
    const PaceClock::time_point until = pauseDeadline(deadline_, PaceClock::now(), steps);
    deadline_ = until;
    const auto since = until.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec wakeAt{};
    wakeAt.tv_sec = static_cast<time_t>(seconds.count());
    wakeAt.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - seconds).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wakeAt, nullptr) == EINTR) {
        if (onWake_) onWake_();
    }
    if (onWake_) onWake_();
}

}  // namespace vx::posix
