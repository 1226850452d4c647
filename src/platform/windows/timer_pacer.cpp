#include "platform/windows/timer_pacer.hpp"

#include <timeapi.h>

#include <array>
#include <chrono>

#include "console/failure.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace vx::windows {

TimerPacer::TimerPacer(const ControlEvents& events) : events_(events) {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    highResolution_ = timer_ != nullptr;
    if (timer_ == nullptr) {
        // The default tick of about 15.6 ms would stretch a 30 ms frame to 31
        // or 47; 1 ms keeps it close.
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        if (timer_ == nullptr) throw console::RuntimeFailure("cannot create a timer");
        timeBeginPeriod(1);
    }
}

TimerPacer::~TimerPacer() {
    if (!highResolution_) timeEndPeriod(1);
    CloseHandle(timer_);
}

void TimerPacer::pause(int steps) {
    using Clock = std::chrono::steady_clock;
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;  // 100 ns
    // An absolute deadline, so a wake-up in between neither shortens nor
    // stretches the pause.
    const auto until = Clock::now() + length(steps);
    const std::array<HANDLE, 2> handles = {timer_, events_.wakeEvent()};
    for (auto left = until - Clock::now(); left > Clock::duration::zero();
         left = until - Clock::now()) {
        LARGE_INTEGER due{};
        due.QuadPart = -std::chrono::ceil<Ticks>(left).count();  // negative: relative
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) == 0) {
            throw console::RuntimeFailure("cannot set the timer");
        }
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        events_.check();
    }
    events_.check();
}

}  // namespace vx::windows
