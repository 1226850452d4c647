// How long the Windows pacer's pauses really take: the title's 3000 steps
// (30 ms), the thanks screen's 5000 (50 ms) and the abandon screen's 7000
// (70 ms). With `ordinary`, the ordinary waitable timer at a 1 ms tick, which
// systems before Windows 10 1803 give the pacer, is measured instead, for the
// difference. Prints figures, asserts nothing.
// Usage: windows_pause_lengths [ROUNDS [ordinary]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "console/console.hpp"
#include "platform/windows/control_events.hpp"
#include "platform/windows/timer_pacer.hpp"

namespace {

class OrdinaryTimer {
  public:
    OrdinaryTimer() : timer_(CreateWaitableTimerW(nullptr, FALSE, nullptr)) { timeBeginPeriod(1); }
    ~OrdinaryTimer() {
        timeEndPeriod(1);
        CloseHandle(timer_);
    }
    OrdinaryTimer(const OrdinaryTimer&) = delete;
    OrdinaryTimer& operator=(const OrdinaryTimer&) = delete;

    void pause(int steps) {
        LARGE_INTEGER due{};
        due.QuadPart = -vx::console::Pacer::length(steps).count() * 10;  // 100 ns, relative
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        WaitForSingleObject(timer_, INFINITE);
    }

  private:
    HANDLE timer_;
};

// Whether this system has the high-resolution timer the pacer takes first.
bool hasHighResolutionTimer() {
    constexpr DWORD HighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    const HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolution, TIMER_ALL_ACCESS);
    if (timer == nullptr) return false;
    CloseHandle(timer);
    return true;
}

void measure(int rounds, const std::function<void(int)>& pause) {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    for (const int steps : {3000, 5000, 7000}) {
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            LARGE_INTEGER start{};
            LARGE_INTEGER end{};
            QueryPerformanceCounter(&start);
            pause(steps);
            QueryPerformanceCounter(&end);
            ms.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                         static_cast<double>(frequency.QuadPart));
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%d steps (%d ms): min %.2f  median %.2f  max %.2f ms over %d\n", steps,
                    steps / 100, ms.front(), ms[ms.size() / 2], ms.back(), rounds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (argc > 2 && std::strcmp(argv[2], "ordinary") == 0) {
        std::printf("timer: ordinary, tick set to 1 ms\n");
        OrdinaryTimer timer;
        measure(rounds, [&timer](int steps) { timer.pause(steps); });
        return 0;
    }
    const vx::windows::ControlEvents events;
    vx::windows::TimerPacer pacer(events);
    std::printf("timer: the pacer's, %s\n", hasHighResolutionTimer()
                                                ? "high resolution"
                                                : "ordinary, tick set to 1 ms (no other here)");
    measure(rounds, [&pacer](int steps) { pacer.pause(steps); });
}
