// The key translation's own numbers are the console's: a wrong one would pass
// the table tests and still give the wrong key on Windows.
#include "platform/windows/key_event.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace vx::windows {
namespace {

TEST(KeyEventNumbers, AreTheConsoles) {
    const struct {
        std::uint32_t ours;
        std::uint32_t windows;
    } pairs[] = {
        {vk::Tab, VK_TAB},
        {vk::Menu, VK_MENU},
        {vk::Prior, VK_PRIOR},
        {vk::Next, VK_NEXT},
        {vk::End, VK_END},
        {vk::Home, VK_HOME},
        {vk::Left, VK_LEFT},
        {vk::Up, VK_UP},
        {vk::Right, VK_RIGHT},
        {vk::Down, VK_DOWN},
        {vk::Insert, VK_INSERT},
        {vk::Delete, VK_DELETE},
        {vk::F1, VK_F1},
        {vk::F12, VK_F12},
        {RightAltPressed, RIGHT_ALT_PRESSED},
        {LeftAltPressed, LEFT_ALT_PRESSED},
        {ShiftPressed, SHIFT_PRESSED},
        {EnhancedKey, ENHANCED_KEY},
    };
    for (const auto& p : pairs) EXPECT_EQ(p.ours, p.windows);
}

}  // namespace
}  // namespace vx::windows
