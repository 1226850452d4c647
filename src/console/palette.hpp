// The VGA palette: the colours the PC's 16 text colours really are. The
// renderer sends them as 24-bit colour, the Windows console takes them as its
// colour table. And the order ANSI numbers the eight base colours in.
#pragma once

#include <array>
#include <cstddef>

#include "console/screen.hpp"

namespace vx::console {

struct Rgb {
    int r, g, b;
};

// Indexed by TextColor, in the PC's order.
inline constexpr std::array<Rgb, 16> vgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI's number (SGR 30 + n, 40 + n) for a colour, bright or not: the PC
// counts blue as 1 and red as 4, ANSI the other way round, and so with cyan
// and brown.
constexpr int ansiColor(TextColor color) {
    constexpr std::array<int, 8> ansiOrder = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansiOrder[static_cast<std::size_t>(color) & 7];
}

}  // namespace vx::console
