// delayLoop steps as a sleep that hands the browser its thread meanwhile.
#pragma once

#include "console/console.hpp"

namespace vx::web {

class AsyncPacer : public console::Pacer {
  public:
    void pause(int steps) override;
};

}  // namespace vx::web
