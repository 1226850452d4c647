// delayLoop steps as a wait on a waitable timer, cut short by the wake event.
#pragma once

#include <windows.h>

#include "console/console.hpp"
#include "platform/windows/control_events.hpp"

namespace vx::windows {

class TimerPacer : public console::Pacer {
  public:
    // `highResolution` false takes the ordinary timer even where the other
    // exists, to measure the difference. Throws RuntimeFailure.
    explicit TimerPacer(const ControlEvents& events, bool highResolution = true);
    ~TimerPacer() override;
    TimerPacer(const TimerPacer&) = delete;
    TimerPacer& operator=(const TimerPacer&) = delete;

    void pause(int steps) override;

    // Whether the timer is the high-resolution kind (Windows 10 1803 on);
    // older systems get the ordinary one with the system tick set to 1 ms.
    bool highResolution() const { return highResolution_; }

  private:
    const ControlEvents& events_;
    HANDLE timer_ = nullptr;
    bool highResolution_ = false;
};

}  // namespace vx::windows
