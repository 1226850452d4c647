// Windows console key events -> keys as the key poll delivers them. Free of
// <windows.h>, so that its table is tested on every platform; the console
// fills a KeyEvent from each KEY_EVENT_RECORD it reads.
#pragma once

#include <cstdint>
#include <string>

namespace vx::windows {

// The fields of a KEY_EVENT_RECORD that decide the key.
struct KeyEvent {
    bool keyDown = true;
    std::uint16_t virtualKey = 0;   // wVirtualKeyCode
    char16_t character = 0;         // uChar.UnicodeChar, 0 when the key gives none
    std::uint32_t controlKeys = 0;  // dwControlKeyState
};

// The virtual-key codes and control-key bits looked at, as the console
// numbers them.
namespace vk {
inline constexpr std::uint16_t Tab = 0x09;
inline constexpr std::uint16_t Menu = 0x12;  // Alt
inline constexpr std::uint16_t Prior = 0x21;
inline constexpr std::uint16_t Next = 0x22;
inline constexpr std::uint16_t End = 0x23;
inline constexpr std::uint16_t Home = 0x24;
inline constexpr std::uint16_t Left = 0x25;
inline constexpr std::uint16_t Up = 0x26;
inline constexpr std::uint16_t Right = 0x27;
inline constexpr std::uint16_t Down = 0x28;
inline constexpr std::uint16_t Insert = 0x2D;
inline constexpr std::uint16_t Delete = 0x2E;
inline constexpr std::uint16_t F1 = 0x70;
inline constexpr std::uint16_t F12 = 0x7B;
}  // namespace vk

inline constexpr std::uint32_t RightAltPressed = 0x0001;
inline constexpr std::uint32_t LeftAltPressed = 0x0002;
inline constexpr std::uint32_t ShiftPressed = 0x0010;
inline constexpr std::uint32_t EnhancedKey = 0x0100;

// The key one event gives, "" for none: printable characters as their CP437
// byte (dropped when they have none), Enter, Backspace, Tab, Esc and control
// characters as themselves, the cursor block and F1-F12 as NUL and the PC
// scan code. Key releases give nothing, except the release of Alt that ends
// an Alt+numpad code, which carries the character.
std::string translateKey(const KeyEvent& event);

}  // namespace vx::windows
