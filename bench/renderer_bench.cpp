// What a frame costs: a full repaint (start, resume, resize) and the common
// case of one changed cell (a typed character in a field).
#include <benchmark/benchmark.h>

#include "ansi/renderer.hpp"

namespace {

using namespace vx::console;
using namespace vx::ansi;

// A busy screen: every cell a different glyph and colour from its neighbour.
Screen busyScreen() {
    Screen screen;
    screen.hideCursor();
    for (int row = 1; row <= Screen::Rows - 1; ++row) {
        for (int column = 1; column <= Screen::Columns; ++column) {
            const int n = row * Screen::Columns + column;
            screen.setColor(static_cast<TextColor>(n % 16), static_cast<TextColor>((n / 16) % 8));
            screen.placeCursor(row, column);
            const char ch = static_cast<char>(0xB0 + n % 48);
            screen.writeText(std::string_view(&ch, 1));
        }
    }
    return screen;
}

void fullRepaint(benchmark::State& state, Encoding encoding, ColorMode colors) {
    const Screen screen = busyScreen();
    Renderer renderer(encoding, colors, CursorDialect::Decscusr, Blanking::Erase);
    std::size_t bytes = 0;
    for (auto _ : state) {
        renderer.forget();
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
    Renderer renderer(Encoding::Utf8, ColorMode::Bright);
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
    Renderer renderer(Encoding::Utf8, ColorMode::Bright, CursorDialect::Decscusr, Blanking::Erase);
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

}  // namespace
