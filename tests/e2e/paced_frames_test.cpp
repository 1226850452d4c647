// The abandon screen's animation for a caller whose line is slow and says
// nothing of it: a network hop that takes a modem's speed off a
// pseudo-terminal running at its default speed, or a client that draws at a
// modem's speed. The terminal's answers to the program's cursor position
// requests pace the frames, so little waits ahead of the Enter that ends it.
// Told in bytes, not in time: a loaded machine draws fewer frames, never
// more.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

struct Slowness {
    const char* name;
    bool clientDraws;  // else the reader takes no more
};

class PacedFrames : public testing::TestWithParam<Slowness> {};

TEST_P(PacedFrames, LittleWaitsAheadOfTheEnterAtAModemsSpeed) {
    PtyTerminal t;
    ASSERT_TRUE(openAbandonScreen(t)) << t.dump();
    // Each frame of the plea is 30 to 40 bytes, 14 a second: at 2400 bps,
    // frames sent as they come would pile up by some 200 bytes a second.
    if (GetParam().clientDraws) {
        t.drawAtBaud(2400);
    } else {
        t.readAtBaud(2400);
    }
    t.waitUntil([] { return false; }, 6s);
    const std::size_t before = t.rawOutput().size();
    t.send(key::Enter);
    ASSERT_TRUE(t.waitUntil([&] { return t.cursorVisible(); }, 60s)) << t.dump();
    const std::size_t ahead = t.rawOutput().size() - before;
    // A frame or two and the hand-back; without the pace, some 1,200 bytes.
    EXPECT_LT(ahead, 500u);
    ASSERT_TRUE(t.waitForEnd(10s).has_value());
}

INSTANTIATE_TEST_SUITE_P(SlowLine, PacedFrames,
                         testing::Values(Slowness{"ReaderAt2400", false},
                                         Slowness{"ClientDrawsAt2400", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::e2e
