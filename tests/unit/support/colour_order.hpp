// The PC's colour number for each ANSI palette index (SGR 30-37, then the
// bright 90-97), as the tests read a terminal's colours back: the tests'
// own copy, so a wrong table in the renderer shows. The page's tests take it
// from the table scenario_expect writes.
#pragma once

#include <array>

namespace vx::testing {

constexpr std::array<int, 16> pcFromAnsi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace vx::testing
