// Whole runs as a user would type them, from the menu to the last key: the
// same keys for the frame replay test and for the benchmark of the binary.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace vx::testing {

// One answer a field: what is typed, '\b' standing for Backspace.
inline constexpr std::array<std::string_view, 25> kArtistAnswers = {
    "Zirkox\bn",
    "zb",
    "5550199387",
    "ada",
    "17",
    "555",
    "zirkon@vexari.exampel\b\b\ble",
    "",
    "none yet",
    "ansi mostly",
    "the pit, nlbbs, acid\b\b\b\bdusk",
    "pics",
    "8",
    "412 lines",
    "no",
    "the pit",
    "northern lights bbs",
    "",
    "seventeen chars!!",
    "nineteen characters",
    "i want to draw with the best",
    "cafe nights",
    "",
    "  spaces kept  ",
    "thats all",
};

// The keys of a run, as the key poll delivers them. An empty key is a poll
// that finds none, so an animation plays a while before the key after it.
using KeyScript = std::vector<std::string>;

inline void idle(KeyScript& keys, int polls) {
    for (int i = 0; i < polls; ++i) keys.emplace_back();
}

inline void typeAnswer(KeyScript& keys, std::string_view answer) {
    for (const char ch : answer) {
        keys.emplace_back(ch == '\b' ? console::keys::Backspace : std::string_view(&ch, 1));
    }
    keys.emplace_back(console::keys::Enter);
}

// Down and back up the menu, the artist form filled in, Enter at the end.
inline KeyScript artistRun() {
    namespace keys = console::keys;
    KeyScript run = {std::string(keys::Down), std::string(keys::Down), std::string(keys::Up),
                     std::string(keys::Up), std::string(keys::Enter)};
    for (const std::string_view answer : kArtistAnswers) typeAnswer(run, answer);
    idle(run, 3);
    run.emplace_back(keys::Enter);
    return run;
}

// Into the artist form, a few keys, then Esc: the abandon screen, Enter.
inline KeyScript abandonRun() {
    namespace keys = console::keys;
    KeyScript run = {std::string(keys::Enter)};
    for (const char ch : std::string_view("Zirk\bk")) {
        run.emplace_back(ch == '\b' ? keys::Backspace : std::string_view(&ch, 1));
    }
    run.emplace_back(keys::Esc);
    idle(run, 20);
    run.emplace_back(keys::Enter);
    return run;
}

// The artist form up to its first field in the right column, where the
// rest of the row is blank, Backspaces there, then Esc and Enter.
inline KeyScript rightColumnRun() {
    namespace keys = console::keys;
    KeyScript run = {std::string(keys::Enter)};
    for (std::size_t field = 0; field < 15; ++field) typeAnswer(run, kArtistAnswers[field]);
    for (const char ch : std::string_view("the pix\b\b\bat\b\b")) {
        run.emplace_back(ch == '\b' ? keys::Backspace : std::string_view(&ch, 1));
    }
    run.emplace_back(keys::Esc);
    idle(run, 3);
    run.emplace_back(keys::Enter);
    return run;
}

// "Quit 2 Dos": the thanks animation, Enter.
inline KeyScript quitRun() {
    namespace keys = console::keys;
    KeyScript run = {std::string(keys::Up), std::string(keys::Enter)};
    idle(run, 3);
    run.emplace_back(keys::Enter);
    return run;
}

}  // namespace vx::testing
