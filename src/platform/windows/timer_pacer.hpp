// delayLoop steps as a wait on a waitable timer, cut short by the wake event.
#pragma once

#include <windows.h>

#include "console/console.hpp"
#include "platform/windows/control_events.hpp"

namespace vx::windows {

class TimerPacer : public console::Pacer {
  public:
    // The high-resolution timer (Windows 10 1803 on); older systems get the
    // ordinary one with the system tick set to 1 ms. Throws RuntimeFailure.
    explicit TimerPacer(const ControlEvents& events);
    ~TimerPacer() override;
    TimerPacer(const TimerPacer&) = delete;
    TimerPacer& operator=(const TimerPacer&) = delete;

    void pause(int steps) override;

  private:
    const ControlEvents& events_;
    HANDLE timer_ = nullptr;
    bool highResolution_ = false;
};

}  // namespace vx::windows
