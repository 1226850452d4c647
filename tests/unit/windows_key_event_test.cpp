// The Windows console's key events as the key strings a terminal gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "platform/windows/key_event.hpp"

namespace vx::windows {
namespace {

namespace keys = console::keys;
using namespace std::string_literals;

struct KeyCase {
    const char* name;
    KeyEvent event;
    std::string key;
};
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::uint16_t VkA = 0x41;
constexpr std::uint16_t VkReturn = 0x0D;
constexpr std::uint16_t VkShift = 0x10;
constexpr std::uint16_t VkNumpad7 = 0x67;
constexpr std::uint16_t VkClear = 0x0C;

KeyEvent press(std::uint16_t virtualKey, char16_t character = 0, std::uint32_t controlKeys = 0) {
    return {true, virtualKey, character, controlKeys};
}
KeyEvent release(std::uint16_t virtualKey, char16_t character = 0) {
    return {false, virtualKey, character, 0};
}

class TranslatesKeyEvent : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TranslatesKeyEvent, ToTheTerminalsKeyString) {
    EXPECT_EQ(translateKey(GetParam().event), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TranslatesKeyEvent,
    ::testing::Values(
        // printables: ASCII as itself, the rest as its CP437 byte or nothing
        KeyCase{"letter", press(VkA, u'a'), "a"},
        KeyCase{"shifted letter", press(VkA, u'A', ShiftPressed), "A"},
        KeyCase{"e acute", press(0x45, u'\u00e9'), "\x82"},
        KeyCase{"pound sign", press(0x33, u'\u00a3'), "\x9c"},
        KeyCase{"AltGr at sign", press(0x51, u'@', LeftAltPressed | 0x0008), "@"},
        KeyCase{"euro has no CP437 form", press(0x45, u'\u20ac'), ""},
        KeyCase{"a surrogate half is dropped", press(0, u'\xd83d'), ""},
        KeyCase{"tilde", press(0xC0, u'~'), "~"},
        // the keys the fields and menus know, and their Ctrl forms
        KeyCase{"Enter", press(VkReturn, u'\r'), std::string(keys::Enter)},
        KeyCase{"Ctrl+Enter", press(VkReturn, u'\n'), std::string(keys::Enter)},
        KeyCase{"Backspace", press(0x08, u'\b'), std::string(keys::Backspace)},
        KeyCase{"Ctrl+Backspace", press(0x08, u'\x7f'), std::string(keys::Backspace)},
        KeyCase{"Tab", press(vk::Tab, u'\t'), std::string(keys::Tab)},
        KeyCase{"Shift+Tab, which no decoder knows", press(vk::Tab, u'\t', ShiftPressed), ""},
        KeyCase{"Esc", press(0x1B, u'\x1b'), std::string(keys::Esc)},
        KeyCase{"Ctrl+A", press(VkA, u'\x01', 0x0008), "\x01"},
        // NUL and the PC scan code
        KeyCase{"Up", press(vk::Up, 0, EnhancedKey), std::string(keys::Up)},
        KeyCase{"Down on the numpad", press(vk::Down), std::string(keys::Down)},
        KeyCase{"Left", press(vk::Left, 0, EnhancedKey), std::string(keys::Left)},
        KeyCase{"Right", press(vk::Right, 0, EnhancedKey), std::string(keys::Right)},
        KeyCase{"Home", press(vk::Home, 0, EnhancedKey), std::string(keys::Home)},
        KeyCase{"End", press(vk::End, 0, EnhancedKey), std::string(keys::End)},
        KeyCase{"PgUp", press(vk::Prior, 0, EnhancedKey), std::string(keys::PageUp)},
        KeyCase{"PgDn", press(vk::Next, 0, EnhancedKey), std::string(keys::PageDown)},
        KeyCase{"Insert", press(vk::Insert, 0, EnhancedKey), std::string(keys::Insert)},
        KeyCase{"Delete", press(vk::Delete, 0, EnhancedKey), std::string(keys::Delete)},
        KeyCase{"F1", press(vk::F1), std::string(keys::F1)},
        KeyCase{"F2", press(vk::F1 + 1), "\0<"s}, KeyCase{"F9", press(vk::F1 + 8), "\0C"s},
        KeyCase{"F10", press(vk::F1 + 9), std::string(keys::F10)},
        KeyCase{"F11", press(vk::F1 + 10), std::string(keys::F11)},
        KeyCase{"F12", press(vk::F12), std::string(keys::F12)},
        KeyCase{"Ctrl+Up keeps the key", press(vk::Up, 0, EnhancedKey | 0x0008),
                std::string(keys::Up)},
        // what gives no key
        KeyCase{"Shift alone", press(VkShift), ""},
        KeyCase{"numpad 5 without NumLock", press(VkClear), ""},
        KeyCase{"a release", release(VkA, u'a'), ""}, KeyCase{"Up released", release(vk::Up), ""},
        // Alt+numpad: the digits are no cursor keys, Alt's release brings the character
        KeyCase{"Alt+numpad Home", press(vk::Home, 0, LeftAltPressed), ""},
        KeyCase{"Alt+grey Home", press(vk::Home, 0, LeftAltPressed | EnhancedKey),
                std::string(keys::Home)},
        KeyCase{"Alt+numpad 7 with NumLock", press(VkNumpad7, 0, LeftAltPressed), ""},
        KeyCase{"Alt released with the code's character", release(vk::Menu, u'\u00e9'), "\x82"},
        KeyCase{"Alt released alone", release(vk::Menu), ""}));

}  // namespace
}  // namespace vx::windows
