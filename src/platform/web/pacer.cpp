#include "platform/web/pacer.hpp"

#include "platform/web/host.hpp"

namespace vx::web {

void AsyncPacer::pause(int steps) {
    if (steps <= 0) return;
    host::sleep((steps + StepsPerMillisecond - 1) / StepsPerMillisecond);
}

}  // namespace vx::web
