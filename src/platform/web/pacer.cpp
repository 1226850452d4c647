#include "platform/web/pacer.hpp"

#include <chrono>

#include "platform/web/host.hpp"

namespace vx::web {

void AsyncPacer::pause(int steps) {
    if (steps <= 0) return;
    // The host sleeps whole milliseconds; a pause is never cut short.
    host::sleep(
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(length(steps)).count()));
}

}  // namespace vx::web
