// What a frame costs: a full repaint (start, resume, resize) and the common
// case of one changed cell (a typed character in a field).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "ansi/renderer.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "support/busy_screen.hpp"
#include "support/kept_files.hpp"
#include "support/scripted_runs.hpp"

namespace {

using namespace vx::console;
using namespace vx::ansi;

using vx::testing::busyScreen;

void fullRepaint(benchmark::State& state, Encoding encoding, ColorMode colors) {
    const Screen screen = busyScreen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh renderer each time: one that painted this screen before
        // remembers its rows.
        Renderer renderer(
            TerminalProfile{.encoding = encoding, .colors = colors, .blanking = Blanking::Erase});
        const std::string frame = renderer.render(screen);
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(fullRepaint, utf8, Encoding::Utf8, ColorMode::Bright);
BENCHMARK_CAPTURE(fullRepaint, cp437, Encoding::Cp437, ColorMode::Bold);
BENCHMARK_CAPTURE(fullRepaint, truecolor, Encoding::Utf8, ColorMode::TrueColor);

void oneCellChange(benchmark::State& state) {
    Screen screen = busyScreen();
    Renderer renderer(TerminalProfile{.encoding = Encoding::Utf8, .colors = ColorMode::Bright});
    renderer.render(screen);
    std::size_t bytes = 0;
    char ch = 'a';
    for (auto _ : state) {
        screen.placeCursor(12, 40);
        screen.writeText(std::string_view(&ch, 1));
        ch = ch == 'a' ? 'b' : 'a';
        const std::string frame = renderer.render(screen);
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(oneCellChange);

// An animation frame: a word recoloured over a painted screen, as the
// closing screens do 14 to 20 times a second.
void animationFrame(benchmark::State& state) {
    Screen screen = busyScreen();
    Renderer renderer(TerminalProfile{
        .encoding = Encoding::Utf8, .colors = ColorMode::Bright, .blanking = Blanking::Erase});
    renderer.render(screen);
    std::size_t bytes = 0;
    int frame = 0;
    for (auto _ : state) {
        screen.setColor(static_cast<TextColor>(7 + frame % 2), TextColor::Black);
        screen.placeCursor(3, 35);
        screen.writeText("smAck me");
        ++frame;
        const std::string out = renderer.render(screen);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(animationFrame);

// The model's frames of a scripted run, as the binary would render them.
class Recorder : public Display {
  public:
    void present(const Screen& screen) override { frames.push_back(screen); }
    std::vector<Screen> frames;
};

class ScriptKeys : public KeySource {
  public:
    explicit ScriptKeys(vx::testing::KeyScript keys) : keys_(std::move(keys)) {}
    std::string pollKey() override { return next_ < keys_.size() ? keys_[next_++] : ""; }
    std::string waitKey() override {
        while (next_ < keys_.size() && keys_[next_].empty()) ++next_;
        if (next_ == keys_.size()) throw std::runtime_error("the script ran out of keys");
        return keys_[next_++];
    }

  private:
    vx::testing::KeyScript keys_;
    std::size_t next_ = 0;
};

class NoPause : public Pacer {
  public:
    void pause(int) override {}
};

// The frames of a closing animation: the run's last `count` frames, taken
// once its screen is painted.
std::vector<Screen> animationFrames(const vx::testing::KeyScript& keys, std::size_t count) {
    Recorder display;
    ScriptKeys source(keys);
    NoPause pacer;
    Console console(display, source, pacer, Encoding::Utf8);
    vx::testing::KeptFiles files;
    try {
        vx::app::runProgram(console, files);
    } catch (const ProgramEnd&) {
    }
    auto& frames = display.frames;
    frames.erase(frames.begin(), frames.end() - static_cast<std::ptrdiff_t>(count));
    return frames;
}

// One frame of a closing animation after another, as the binary renders
// them for the benchmark's terminal (erases, REP): the frames at the floor.
void closingAnimation(benchmark::State& state, vx::testing::KeyScript (*run)(), int idle) {
    vx::testing::KeyScript keys = run();
    // More polls without a key: a longer animation to take frames from.
    keys.insert(keys.end() - 1, static_cast<std::size_t>(idle), std::string());
    const std::vector<Screen> frames = animationFrames(keys, static_cast<std::size_t>(idle));
    Renderer renderer(TerminalProfile{.encoding = Encoding::Utf8,
                                      .colors = ColorMode::Bright,
                                      .blanking = Blanking::Erase,
                                      .repeat = Repeat::Rep});
    renderer.render(frames.front());
    std::size_t bytes = 0;
    std::size_t next = 1;
    for (auto _ : state) {
        const std::string out = renderer.render(frames[next]);
        bytes += out.size();
        next = (next + 1) % frames.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(closingAnimation, abandon, vx::testing::abandonRun, 40);
BENCHMARK_CAPTURE(closingAnimation, thanks, vx::testing::quitRun, 40);

// Ctrl-L in the artist form, filled in: the last frame of the run with the
// field cursor shown, painted again from a cleared terminal.
void formRepaint(benchmark::State& state) {
    Recorder display;
    ScriptKeys source(vx::testing::artistRun());
    NoPause pacer;
    Console console(display, source, pacer, Encoding::Utf8);
    vx::testing::KeptFiles files;
    try {
        vx::app::runProgram(console, files);
    } catch (const ProgramEnd&) {
    }
    Screen form;
    for (const Screen& frame : display.frames) {
        if (frame.cursorShape().visible) form = frame;
    }
    Renderer renderer(TerminalProfile{.encoding = Encoding::Utf8,
                                      .colors = ColorMode::Bright,
                                      .blanking = Blanking::Erase,
                                      .repeat = Repeat::Rep});
    renderer.render(form);
    std::size_t bytes = 0;
    for (auto _ : state) {
        renderer.forget();
        const std::string out = renderer.render(form);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(formRepaint);

}  // namespace
