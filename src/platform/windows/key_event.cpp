#include "platform/windows/key_event.hpp"

#include <array>
#include <string_view>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace vx::windows {
namespace {

using namespace std::string_view_literals;
namespace keys = console::keys;

struct ExtendedKey {
    std::uint16_t virtualKey;
    std::string_view key;
};

// The keys that carry no character; F2-F9 spelt by their scan codes, 60-67.
constexpr std::array<ExtendedKey, 22> extendedKeys = {{
    {vk::Up, keys::Up},         {vk::Down, keys::Down},     {vk::Left, keys::Left},
    {vk::Right, keys::Right},   {vk::Home, keys::Home},     {vk::End, keys::End},
    {vk::Prior, keys::PageUp},  {vk::Next, keys::PageDown}, {vk::Insert, keys::Insert},
    {vk::Delete, keys::Delete}, {vk::F1, keys::F1},         {vk::F1 + 1, "\0<"sv},
    {vk::F1 + 2, "\0="sv},      {vk::F1 + 3, "\0>"sv},      {vk::F1 + 4, "\0?"sv},
    {vk::F1 + 5, "\0@"sv},      {vk::F1 + 6, "\0A"sv},      {vk::F1 + 7, "\0B"sv},
    {vk::F1 + 8, "\0C"sv},      {vk::F1 + 9, keys::F10},    {vk::F1 + 10, keys::F11},
    {vk::F12, keys::F12},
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
