// delayLoop steps as a real sleep.
#pragma once

#include <chrono>
#include <functional>

#include "console/console.hpp"

namespace vx::posix {

using PaceClock = std::chrono::steady_clock;

// No pause before: long enough ago that the next one counts from now.
inline constexpr PaceClock::time_point NoPause = PaceClock::time_point::min();

// When a pause of `steps` that begins at `now` ends. A pause that begins
// soon after the previous one's deadline (within its own length: only a
// frame was drawn in between) continues from that deadline, so the small
// lateness of every wake-up does not add up over an animation; after a
// longer gap (a wait for a key, a stall), or with NoPause before, it counts
// from now.
PaceClock::time_point pauseDeadline(PaceClock::time_point previous, PaceClock::time_point now,
                                    int steps);

class SleepingPacer : public console::Pacer {
  public:
    // `onWake` runs whenever a signal cuts the sleep short, and once at its
    // end; it may throw to end the run (the terminal's signal check).
    explicit SleepingPacer(std::function<void()> onWake = {}) : onWake_(std::move(onWake)) {}

    void pause(int steps) override;

  private:
    std::function<void()> onWake_;
    // The last pause's: a plain value, always set, so that no reading of it
    // depends on memory never written (which valgrind rightly reports).
    PaceClock::time_point deadline_ = NoPause;
};

}  // namespace vx::posix
