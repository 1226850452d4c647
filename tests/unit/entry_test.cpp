// The one entry: each way a run ends comes back to main as one answer, and
// the seams are torn down (the terminal handed back) before any message.
#include "app/entry.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "unit/support/kept_files.hpp"
#include "unit/support/test_console.hpp"

namespace vx::app {
namespace {

using testing::RecordingDisplay;
using testing::RecordingPacer;
using testing::ScriptedKeys;

// Scripted seams, as a platform's would be opened.
struct Opened {
    ScriptedKeys keys;
    RecordingDisplay display;
    RecordingPacer pacer;
    testing::KeptFiles files;
};

TEST(Entry, EscAtTheMenuEndsWellWithTheLastScreenShown) {
    std::size_t frames = 0;
    const Ending ending = runEntry([&frames](const RunOnSeams& run) {
        Opened seams;
        seams.keys.add(console::keys::Esc);
        run({seams.display, seams.keys, seams.pacer, seams.files, console::Encoding::Utf8});
        frames = seams.display.frames.size();
    });
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.gone, 0);
    EXPECT_GT(frames, 1u);
}

TEST(Entry, ATerminalThatWentAwayGivesItsCause) {
    bool tornDown = false;
    const Ending ending = runEntry([&tornDown](const RunOnSeams&) {
        struct TearDown {
            bool& done;
            ~TearDown() { done = true; }
        } tearDown{tornDown};
        throw console::TerminalGone{15};
    });
    EXPECT_TRUE(tornDown);
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.gone, 15);
}

TEST(Entry, NoTerminalIsReportedAfterTheTearDown) {
    ::testing::internal::CaptureStderr();
    const Ending ending = runEntry([](const RunOnSeams&) {
        struct TearDown {
            ~TearDown() { std::fputs("[torn down]", stderr); }
        } tearDown;
        throw console::RuntimeFailure("standard input is no terminal");
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(said, "[torn down]vexari-apply: standard input is no terminal\n");
}

TEST(Entry, AFailureGoesToTheReportWhereOneIsGiven) {
    std::string reported;
    ::testing::internal::CaptureStderr();
    const Ending ending = runEntry([](const RunOnSeams&) { throw std::runtime_error("no socket"); },
                                   [&reported](const std::string& what) { reported = what; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(reported, "no socket");
}

}  // namespace
}  // namespace vx::app
