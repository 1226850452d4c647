// Every way of dying hands the terminal back: each signal that ends a
// process, in each kind of wait, and with a peer that stops reading.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool reachMenu(PtyTerminal& t) {
    return t.waitUntil([&] { return menuReady(t); });
}

struct State {
    const char* name;
    bool (*reach)(PtyTerminal&);
};

constexpr State kMenu{"Menu", reachMenu};
constexpr State kField{"Field", openArtistForm};
constexpr State kAnimation{"Animation", openThanksScreen};

struct Death {
    State state;
    int signal;
};

std::string deathName(const testing::TestParamInfo<Death>& info) {
    const char* abbrev = sigabbrev_np(info.param.signal);
    const std::string name = abbrev != nullptr ? abbrev : std::to_string(info.param.signal);
    return std::string(info.param.state.name) + "_" +
           (name.find('+') != std::string::npos || name.find('-') != std::string::npos
                ? "RT" + std::to_string(info.param.signal)
                : name);
}

class DeathBySignal : public testing::TestWithParam<Death> {};

TEST_P(DeathBySignal, HandsTheTerminalBackAndDiesByIt) {
    PtyTerminal t;
    ASSERT_TRUE(GetParam().state.reach(t)) << t.dump();
    ::kill(t.pid(), GetParam().signal);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << "still running after the signal\n" << t.dump();
    EXPECT_FALSE(end->exited) << "exited with " << end->status;
    EXPECT_EQ(end->signal, GetParam().signal);
    expectTerminalHandedBack(t);
    // Colours reset and autowrap back on after the last frame.
    const std::string& raw = t.rawOutput();
    const auto lastStart = raw.rfind("\x1b[?7l");
    ASSERT_NE(lastStart, std::string::npos);
    const auto reset = raw.find("\x1b[0m", lastStart);
    EXPECT_NE(reset, std::string::npos) << "the colours were not reset";
    EXPECT_NE(raw.find("\x1b[?7h", reset == std::string::npos ? lastStart : reset),
              std::string::npos)
        << "autowrap was left off";
}

std::vector<Death> deaths() {
    // Every signal whose default action ends the process, at the menu.
    std::vector<int> all = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                            SIGUSR1, SIGUSR2,   SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU,
                            SIGXFSZ, SIGSTKFLT, SIGPWR,  SIGSEGV, SIGBUS,    SIGFPE,
                            SIGILL,  SIGABRT,   SIGTRAP, SIGSYS,  SIGRTMIN,  SIGRTMAX};
    std::vector<Death> out;
    out.reserve(all.size());
    for (const int sig : all) out.push_back({kMenu, sig});
    // A few of each kind in the other waits: blocked on a key in a field,
    // and between the pauses of an animation.
    for (const State& state : {kField, kAnimation}) {
        for (const int sig : {SIGPIPE, SIGUSR1, SIGALRM, SIGRTMIN, SIGSEGV, SIGABRT}) {
            out.push_back({state, sig});
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Signals, DeathBySignal, testing::ValuesIn(deaths()), deathName);

// Output the peer does not take: repaints (on SIGWINCH) until the line is full,
// then a signal that must end the run within about a second.
struct Stuck {
    const char* name;
    bool nonBlocking;
    int signal;
};

class StuckPeer : public testing::TestWithParam<Stuck> {};

TEST_P(StuckPeer, CannotKeepTheProgramAlive) {
    LaunchOptions options;
    options.nonBlocking = GetParam().nonBlocking;
    PtyTerminal t(options);
    ASSERT_TRUE(reachMenu(t)) << t.dump();
    t.stopReading();
    // Each resize is a full repaint of a few kilobytes; well past what the
    // pseudo-terminal buffers.
    for (int i = 0; i < 120; ++i) {
        ::kill(t.pid(), SIGWINCH);
        std::this_thread::sleep_for(Millis(3));
    }
    std::this_thread::sleep_for(Millis(100));
    ASSERT_FALSE(t.ended());
    const auto start = Clock::now();
    ::kill(t.pid(), GetParam().signal);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << "a peer that stopped reading kept the program alive";
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - start);
    std::printf("stuck peer (%s): ended %lld ms after the signal\n", GetParam().name,
                static_cast<long long>(took.count()));
    EXPECT_TRUE(!end->exited && end->signal == GetParam().signal)
        << "exited " << end->exited << " status " << end->status << " signal " << end->signal;
    EXPECT_TRUE(sameModes(t.modes(), t.modesBefore())) << "the modes were not handed back";
}

INSTANTIATE_TEST_SUITE_P(Output, StuckPeer,
                         testing::Values(Stuck{"BlockingSigterm", false, SIGTERM},
                                         Stuck{"BlockingSighup", false, SIGHUP},
                                         Stuck{"NonBlockingSigterm", true, SIGTERM},
                                         Stuck{"NonBlockingSighup", true, SIGHUP}),
                         [](const testing::TestParamInfo<Stuck>& info) { return info.param.name; });

TEST(DumbTerminal, IsToldAndLeftUntouched) {
    LaunchOptions options;
    options.term = "dumb";
    PtyTerminal t(options);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(t.rawOutput(), "vexari-apply: needs an ANSI terminal\r\n");
    EXPECT_TRUE(sameModes(t.modes(), t.modesBefore()));
}

}  // namespace
}  // namespace vx::e2e
