// The call's limits on virtual time, through the byte terminal as the door
// runs it: the terminal reports the keys it takes, the limits end the wait
// that is under way, a pause, or a write that blocks.
#include "door/limited_channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ansi/ansi_terminal.hpp"
#include "console/failure.hpp"
#include "unit/support/scripted_channel.hpp"

namespace vx::door {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ScriptedChannel;

struct LimitCase {
    const char* name;
    Limits limits;
    std::vector<std::pair<Millis, std::string>> arrivals;
    LimitEnd ends;
    Millis at;  // when the run ends
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<LimitCase> limitCases = {
    {"TimeLeftEndsAWaitForAKey", {120s, {}}, {}, LimitEnd::TimeUp, 120s},
    {"IdleEndsAQuietCaller", {{}, 10s}, {}, LimitEnd::Idle, 10s},
    {"KeysPutOffTheIdleLimit", {{}, 10s}, {{5s, "a"}, {12s, "b"}}, LimitEnd::Idle, 22s},
    // A NUL and a terminal's report come from the host, not the caller.
    {"BytesThatAreNoKeysDoNot", {{}, 10s}, {{5s, "\0"s}, {8s, "\x1b[12;40R"}}, LimitEnd::Idle, 10s},
    {"AnArrowIsOneKey", {{}, 10s}, {{4s, "\x1b[A"}}, LimitEnd::Idle, 14s},
    {"TimeShorterThanIdle", {30s, 60s}, {{10s, "a"}, {20s, "b"}}, LimitEnd::TimeUp, 30s},
    {"IdleShorterThanTime", {60s, 15s}, {{10s, "a"}}, LimitEnd::Idle, 25s},
    {"KeysDoNotPutOffTheTimeLeft",
     {20s, 10s},
     {{5s, "a"}, {10s, "b"}, {15s, "c"}, {20s, "d"}, {25s, "e"}},
     LimitEnd::TimeUp,
     20s},
    {"BothAtOnceIsTheTime", {10s, 10s}, {}, LimitEnd::TimeUp, 10s},
};

class Limited : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limited, EndTheRunAtTheFirstLimitThatPasses) {
    const LimitCase& c = GetParam();
    ScriptedChannel line;
    for (const auto& [at, bytes] : c.arrivals) line.arrive(at, bytes);
    LimitedChannel limited(line, c.limits);
    ansi::AnsiTerminal terminal(limited, ansi::TerminalProfile{});
    terminal.reportKeys([&limited] { limited.keyTaken(); });
    std::vector<std::string> keys;
    EXPECT_THROW(
        {
            for (;;) keys.push_back(terminal.waitKey());
        },
        console::TerminalGone);
    EXPECT_EQ(limited.ended(), c.ends);
    EXPECT_EQ(line.now(), c.at);
}

INSTANTIATE_TEST_SUITE_P(Cases, Limited, ::testing::ValuesIn(limitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No limit, or an idle limit of 0: the wait is the terminal's own, unbounded
// (the scripted line ends such a wait, as nothing would ever come).
TEST(LimitedChannel, WithoutLimitsLeavesTheWaitUnbounded) {
    for (const Limits limits : {Limits{}, Limits{{}, 0s}}) {
        ScriptedChannel line;
        LimitedChannel limited(line, limits);
        try {
            limited.waitReadable(std::nullopt);
            ADD_FAILURE() << "the wait came back";
        } catch (const console::TerminalGone& gone) {
            EXPECT_EQ(gone.cause, -1);  // the scripted line's, not a limit's
        }
        EXPECT_EQ(limited.ended(), LimitEnd::None);
    }
}

// The program animates and waits for no key: the pacer's look at the line
// ends it at the first look after the limit.
TEST(LimitedChannel, EndsAPauseAtTheFirstLookAfterTheLimit) {
    ScriptedChannel line;
    LimitedChannel limited(line, {2500ms, {}});
    int looks = 0;
    EXPECT_THROW(
        {
            for (;;) {
                line.pass(100ms);
                limited.events();
                ++looks;
            }
        },
        console::TerminalGone);
    EXPECT_EQ(limited.ended(), LimitEnd::TimeUp);
    EXPECT_EQ(looks, 24);
    EXPECT_EQ(line.now(), 2500ms);
}

// A line the caller stopped reading: the write blocks until the platform's
// alarm cuts it short, as a tty's does by a signal.
class BlockingLine : public ScriptedChannel {
  public:
    std::vector<std::optional<Millis>> alarms;
    bool hangsUp = false;

    void write(std::string_view) override {
        if (hangsUp) throw console::TerminalGone{1};
        if (alarms.empty() || !alarms.back()) throw console::TerminalGone{-1};  // forever
        pass(*alarms.back());
        throw console::TerminalGone{14};
    }
};

TEST(LimitedChannel, CutsABlockedWriteShortAtTheLimit) {
    BlockingLine line;
    LimitedChannel limited(line, {60s, 10s},
                           [&line](std::optional<Millis> left) { line.alarms.push_back(left); });
    line.pass(3s);
    limited.keyTaken();
    line.pass(2s);
    EXPECT_THROW(limited.write("frame"), console::TerminalGone);
    EXPECT_EQ(limited.ended(), LimitEnd::Idle);
    EXPECT_EQ(line.now(), 13s);
    EXPECT_EQ(line.alarms, (std::vector<std::optional<Millis>>{8s, std::nullopt}));
}

// Anything else that ends a write is the line's end, with its own cause.
TEST(LimitedChannel, LeavesAHangUpDuringAWriteTheLines) {
    BlockingLine line;
    line.hangsUp = true;
    LimitedChannel limited(line, {60s, 10s},
                           [&line](std::optional<Millis> left) { line.alarms.push_back(left); });
    try {
        limited.write("frame");
        ADD_FAILURE() << "the write came back";
    } catch (const console::TerminalGone& gone) {
        EXPECT_EQ(gone.cause, 1);
    }
    EXPECT_EQ(limited.ended(), LimitEnd::None);
    EXPECT_EQ(line.alarms.back(), std::nullopt);
}

TEST(LimitLines, SayWhichLimitEndedTheCall) {
    const Limits limits{120s, 600s};
    EXPECT_EQ(limitLogLine(LimitEnd::TimeUp, limits), "the caller's time is up");
    EXPECT_EQ(limitLogLine(LimitEnd::Idle, limits), "no key for 600 s");
    EXPECT_EQ(limitCallerLine(LimitEnd::TimeUp, limits), "time is up");
    EXPECT_EQ(limitCallerLine(LimitEnd::Idle, limits), "no key for 600 seconds, the door closes.");
    EXPECT_EQ(limitLogLine(LimitEnd::None, limits), "");
}

}  // namespace
}  // namespace vx::door
