// delayLoop steps as a real sleep.
#pragma once

#include <functional>

#include "console/console.hpp"

namespace vx::posix {

class SleepingPacer : public console::Pacer {
  public:
    // One step is 10 microseconds: the title's frames of 3000 steps take
    // 30 ms, so the whole title types in under a second; the thanks frames
    // (5000) take 50 ms and the abandon screen's (7000) 70 ms.
    static constexpr long NanosecondsPerStep = 10'000;

    // `onWake` runs whenever a signal cuts the sleep short, and once at its
    // end; it may throw to end the run (the terminal's signal check).
    explicit SleepingPacer(std::function<void()> onWake = {}) : onWake_(std::move(onWake)) {}

    void pause(int steps) override;

  private:
    std::function<void()> onWake_;
};

}  // namespace vx::posix
