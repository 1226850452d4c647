#include "platform/windows/key_event.hpp"

#include <array>
#include <string_view>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace vx::windows {
namespace {

namespace keys = console::keys;

struct ExtendedKey {
    std::uint16_t virtualKey;
    std::string_view key;
};

// The keys that carry no character, besides F1-F12.
constexpr std::array<ExtendedKey, 10> extendedKeys = {{
    {vk::Up, keys::Up},
    {vk::Down, keys::Down},
    {vk::Left, keys::Left},
    {vk::Right, keys::Right},
    {vk::Home, keys::Home},
    {vk::End, keys::End},
    {vk::Prior, keys::PageUp},
    {vk::Next, keys::PageDown},
    {vk::Insert, keys::Insert},
    {vk::Delete, keys::Delete},
}};

bool isSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

std::string single(char c) {
    return {&c, 1};
}

std::string fromCharacter(char16_t c) {
    // Ctrl+Enter gives LF and Ctrl+Backspace DEL; a terminal's decoder
    // reads both as the plain key too.
    if (c == u'\r' || c == u'\n') return std::string(keys::Enter);
    if (c == u'\b' || c == 0x7F) return std::string(keys::Backspace);
    // Nothing beyond the Basic Multilingual Plane has a CP437 form.
    if (isSurrogate(c)) return {};
    if (c < 0x20) return single(static_cast<char>(c));
    const auto byte = console::cp437::fromUnicode(c);
    return byte ? single(static_cast<char>(*byte)) : std::string();
}

std::string fromVirtualKey(const KeyEvent& event) {
    // With Alt held, the numpad's keys spell a character code, which comes
    // with the release of Alt; they are no cursor keys then.
    if ((event.controlKeys & (LeftAltPressed | RightAltPressed)) != 0 &&
        (event.controlKeys & EnhancedKey) == 0) {
        return {};
    }
    // The console numbers F1-F12 in a row, as the key table lists them.
    if (event.virtualKey >= vk::F1 && event.virtualKey <= vk::F12) {
        return std::string(keys::FunctionKeys[event.virtualKey - vk::F1]);
    }
    for (const ExtendedKey& k : extendedKeys) {
        if (k.virtualKey == event.virtualKey) return std::string(k.key);
    }
    return {};
}

}  // namespace

std::string translateKey(const KeyEvent& event) {
    if (!event.keyDown) {
        return event.virtualKey == vk::Menu && event.character != 0 ? fromCharacter(event.character)
                                                                    : std::string();
    }
    // A terminal's Shift+Tab is no key the decoder knows; the same here.
    if (event.character == u'\t' && (event.controlKeys & ShiftPressed) != 0) return {};
    if (event.character != 0) return fromCharacter(event.character);
    return fromVirtualKey(event);
}

}  // namespace vx::windows
