// delayLoop steps as a sleep that hands the browser its thread meanwhile.
#pragma once

#include "console/console.hpp"

namespace vx::web {

class AsyncPacer : public console::Pacer {
  public:
    // The terminal build's pace: 10 microseconds a step, so a title frame
    // (3000 steps) takes 30 ms, a thanks frame (5000) 50 ms.
    static constexpr int StepsPerMillisecond = 100;

    void pause(int steps) override;
};

}  // namespace vx::web
