// A Console for the fuzzers: keys come from the fuzz input, frames and pauses
// go nowhere.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace vx::fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

// NUL and the byte after it make an extended key (NUL, scan code); 0x02 and
// the byte after it a key with two readings (a CP437 character of 128-255
// and its UTF-8 bytes); any other byte is a key of its own, so Enter, Tab,
// Backspace and Esc come as often as any letter. Once the input is used up, Enter: every field and
// the abandon screen end on it, so asking again after that is a fault, not a long run.
class FuzzKeys : public console::KeySource {
  public:
    explicit FuzzKeys(std::string_view bytes) : bytes_(bytes) {}

    std::string pollKey() override { return next(); }
    std::string waitKey() override { return next(); }

    // Every key handed out, in order.
    const std::vector<std::string>& taken() const { return taken_; }

  private:
    std::string next() {
        std::string key;
        if (bytes_.empty()) {
            require(++entersAfterInput_ <= 1, "keys asked for after the closing Enter");
            key = console::keys::Enter;
        } else if (bytes_[0] == '\0') {
            key = std::string(1, '\0') + (bytes_.size() > 1 ? bytes_[1] : 'H');
            bytes_.remove_prefix(bytes_.size() > 1 ? 2 : 1);
        } else if (bytes_[0] == '\x02' && bytes_.size() > 1) {
            const char character = static_cast<char>(bytes_[1] | '\x80');
            key = console::keys::twoReadings(character, console::cp437::toUtf8({&character, 1}));
            bytes_.remove_prefix(2);
        } else {
            key = std::string(1, bytes_[0]);
            bytes_.remove_prefix(1);
        }
        taken_.push_back(key);
        return key;
    }

    std::string_view bytes_;
    std::vector<std::string> taken_;
    int entersAfterInput_ = 0;
};

struct NullDisplay : console::Display {
    void present(const console::Screen&) override {}
};

struct NullPacer : console::Pacer {
    void pause(int) override {}
};

struct FuzzConsole {
    explicit FuzzConsole(std::string_view bytes) : keys(bytes) {}
    FuzzKeys keys;
    NullDisplay display;
    NullPacer pacer;
    console::Console console{display, keys, pacer, console::Encoding::Utf8};
};

// The abandon screen ends the program on Enter or Esc and only an Esc leads
// there, so a run that ended must have taken an Esc and ended on one of the two.
inline void checkAbandoned(const FuzzKeys& keys) {
    namespace k = console::keys;
    const auto& taken = keys.taken();
    bool sawEsc = false;
    for (const auto& key : taken) sawEsc = sawEsc || key == k::Esc;
    require(sawEsc, "the program ended without an Esc");
    require(taken.back() == k::Enter || taken.back() == k::Esc,
            "the abandon screen ended on another key");
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vx::fuzz
