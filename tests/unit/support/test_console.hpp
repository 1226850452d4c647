// A Console over scripted keys, a display that keeps every frame and a pacer
// that records its pauses and sleeps not at all, with a file store in memory:
// a whole run in microseconds.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "kept_files.hpp"  // beside this file, whichever root includes it

namespace vx::testing {

// Thrown when a screen keeps asking for keys after the script has run out,
// so that an endless loop fails the test instead of hanging it.
struct KeysExhausted {};

class ScriptedKeys : public console::KeySource {
  public:
    void add(std::string_view key) { keys_.emplace_back(key); }
    void add(std::initializer_list<std::string_view> keys) {
        for (const auto key : keys) add(key);
    }
    // One key per character of `text`.
    void type(std::string_view text) {
        for (const char ch : text) keys_.emplace_back(1, ch);
    }
    std::size_t waiting() const { return keys_.size(); }
    // Empty polls allowed once the script is used up, before KeysExhausted.
    int idlePollLimit = 200;

    std::string pollKey() override {
        if (keys_.empty()) {
            if (++idlePolls_ > idlePollLimit) throw KeysExhausted{};
            return {};
        }
        return take();
    }
    std::string waitKey() override {
        if (keys_.empty()) throw KeysExhausted{};
        return take();
    }

  private:
    std::string take() {
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }
    std::deque<std::string> keys_;
    int idlePolls_ = 0;
};

class RecordingDisplay : public console::Display {
  public:
    // A field's question as the display was told it, and how many frames
    // had been shown by then.
    struct Described {
        std::string question;
        int line = 0;
        int lines = 0;
        std::size_t framesBefore = 0;
    };
    void present(const console::Screen& screen) override { frames.push_back(screen); }
    void describeField(std::string_view question, int line, int lines) override {
        described.push_back({std::string(question), line, lines, frames.size()});
    }
    std::vector<console::Screen> frames;
    std::vector<Described> described;
};

class RecordingPacer : public console::Pacer {
  public:
    void pause(int steps) override { pauses.push_back(steps); }
    std::vector<int> pauses;
};

struct TestConsole {
    ScriptedKeys keys;
    RecordingDisplay display;
    RecordingPacer pacer;
    console::Console console{display, keys, pacer, console::Encoding::Utf8};
    KeptFiles files;

    const console::Screen& screen() const { return console.screen(); }
};

}  // namespace vx::testing
