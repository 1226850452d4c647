// How long the Windows pacer's pauses really take: the title's 3000 steps
// (30 ms), the thanks screen's 5000 (50 ms) and the abandon screen's 7000
// (70 ms). Prints figures, asserts nothing.
// Usage: windows_pause_lengths [ROUNDS [ordinary]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/windows/control_events.hpp"
#include "platform/windows/timer_pacer.hpp"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const vx::windows::ControlEvents events;
    const bool ordinary = argc > 2 && std::strcmp(argv[2], "ordinary") == 0;
    vx::windows::TimerPacer pacer(events, !ordinary);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    std::printf("timer: %s\n",
                pacer.highResolution() ? "high resolution" : "ordinary, tick set to 1 ms");
    for (const int steps : {3000, 5000, 7000}) {
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            LARGE_INTEGER start{};
            LARGE_INTEGER end{};
            QueryPerformanceCounter(&start);
            pacer.pause(steps);
            QueryPerformanceCounter(&end);
            ms.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                         static_cast<double>(frequency.QuadPart));
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%d steps (%d ms): min %.2f  median %.2f  max %.2f ms over %d\n", steps,
                    steps / 100, ms.front(), ms[ms.size() / 2], ms.back(), rounds);
    }
}
