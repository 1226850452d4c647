// The byte terminal on a scripted channel, on virtual time: keys split at
// every byte, with the rest arriving before or after the Esc wait, while the
// program waits or while it is busy; the probe's answer cut by the line; the
// hand-back, the stop, one write per frame.
#include "ansi/ansi_terminal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/line_backlog.hpp"
#include "ansi/reply_pacer.hpp"
#include "ansi/sequences.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "unit/support/scripted_channel.hpp"

namespace vx::ansi {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ScriptedChannel;
namespace keys = console::keys;

std::string S(std::string_view key) {
    return std::string(key);
}

// The profile of a UTF-8 terminal that answered at once: a 50 ms Esc wait.
TerminalProfile utf8() {
    return TerminalProfile{};
}

struct KeyBytes {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;  // what they are as one read
};

// Keys that come as more than one byte, and a report where no probe waits
// (it is no key: nothing of it reaches a screen).
const std::vector<KeyBytes> splitKeys = {
    {"Up", "\x1b[A", {S(keys::Up)}},     {"UpSs3", "\x1bOA", {S(keys::Up)}},
    {"F1", "\x1bOP", {S(keys::F1)}},     {"F5", "\x1b[15~", {"\0?"s}},
    {"F12", "\x1b[24~", {S(keys::F12)}}, {"CtrlUp", "\x1b[1;5A", {S(keys::Up)}},
    {"Report", "\x1b[12;40R", {}},       {"EAcute", "\xc3\xa9", {"\x82"}},
    {"Euro", "\xe2\x82\xac", {}},  // no CP437 form: dropped, and only it
    {"Shade", "\xe2\x96\x91", {"\xb0"}},
};

// Where the rest of a split key comes, and what the program does meanwhile.
struct Timing {
    const char* name;
    Millis restAt;  // after the first part
    bool busy;      // the program writes a frame that takes 500 ms first
};

const std::vector<Timing> timings = {
    // Within the wait, while the program sleeps in waitKey.
    {"WithinTheWait", 49ms, false},
    // After the wait would have ended, but the program was busy writing:
    // the bytes were waiting when it looked again, so they are read first.
    {"AfterTheWaitWhileBusy", 300ms, true},
    {"JustBeforeTheBusyWriteEnds", 499ms, true},
};

void PrintTo(const KeyBytes& key, std::ostream* out) {
    *out << key.name;
}
void PrintTo(const Timing& timing, std::ostream* out) {
    *out << timing.name;
}

class SplitKey : public ::testing::TestWithParam<std::tuple<KeyBytes, Timing>> {};

TEST_P(SplitKey, IsOneKeyAtEveryByteBoundary) {
    const auto& [key, timing] = GetParam();
    for (std::size_t cut = 1; cut < key.bytes.size(); ++cut) {
        ScriptedChannel channel;
        AnsiTerminal terminal(channel, utf8());
        channel.arrive(0ms, "a" + key.bytes.substr(0, cut));
        channel.arrive(timing.restAt, key.bytes.substr(cut) + "z");
        std::vector<std::string> got;
        got.push_back(terminal.waitKey());
        if (timing.busy) {
            channel.writeTakes = 500ms;
            console::Screen screen;
            screen.writeText("echo");
            terminal.present(screen);
        }
        for (std::string k = terminal.waitKey(); k != "z"; k = terminal.waitKey()) got.push_back(k);
        std::vector<std::string> expected = {"a"};
        expected.insert(expected.end(), key.keys.begin(), key.keys.end());
        EXPECT_EQ(got, expected) << "cut after byte " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SplitKey,
                         ::testing::Combine(::testing::ValuesIn(splitKeys),
                                            ::testing::ValuesIn(timings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// The same cuts at a poll, as a closing screen makes once a frame: the key
// is answered at the poll where its first byte waits.
class SplitAtPoll : public ::testing::TestWithParam<KeyBytes> {};

TEST_P(SplitAtPoll, IsAnsweredAtThePollWhereItWaits) {
    const KeyBytes& key = GetParam();
    for (std::size_t cut = 1; cut < key.bytes.size(); ++cut) {
        ScriptedChannel channel;
        AnsiTerminal terminal(channel, utf8());
        channel.arrive(0ms, key.bytes.substr(0, cut));
        channel.arrive(49ms, key.bytes.substr(cut));
        EXPECT_EQ(terminal.pollKey(), key.keys.empty() ? "" : key.keys.front())
            << "cut after byte " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SplitAtPoll, ::testing::ValuesIn(splitKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// An Esc typed ahead of a poll is settled at that poll, as a closing screen
// polls once a frame: the key it turns out to be is answered there, and no
// later than its wait, so no frame is drawn after a key that was waiting.
struct PendingEsc {
    const char* name;
    std::string first;  // waiting when the poll begins
    Millis restAt;      // when `rest` comes
    std::string rest;
    std::string key;
    Millis answeredAt;
};

void PrintTo(const PendingEsc& pending, std::ostream* out) {
    *out << pending.name;
}

class PendingEscAtThePoll : public ::testing::TestWithParam<PendingEsc> {};

TEST_P(PendingEscAtThePoll, IsSettledThere) {
    const PendingEsc& c = GetParam();
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    if (!c.first.empty()) channel.arrive(0ms, c.first);
    if (!c.rest.empty()) channel.arrive(c.restAt, c.rest);
    EXPECT_EQ(terminal.pollKey(), c.key);
    EXPECT_EQ(channel.now(), c.answeredAt);
}

INSTANTIATE_TEST_SUITE_P(
    Poll, PendingEscAtThePoll,
    ::testing::Values(PendingEsc{"LoneEsc", "\x1b", 0ms, "", S(keys::Esc), 50ms},
                      PendingEsc{"EscEsc", "\x1b\x1b", 0ms, "", S(keys::Esc), 0ms},
                      PendingEsc{"ArrowSplit", "\x1b", 15ms, "[A", S(keys::Up), 15ms},
                      PendingEsc{"RestTooLate", "\x1b", 51ms, "[A", S(keys::Esc), 50ms},
                      PendingEsc{"NothingWaits", "", 0ms, "", "", 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

// A read of 4 KB ends inside a key, and the next look comes only after a
// frame's write blocked for half a second: the key is whole all the same.
TEST(AnsiTerminalReads, AKeyCutByTheReadSizeIsWholeAfterABlockedWrite) {
    for (const std::string& key : {"\x1b[A"s, "\xc3\xa9"s, "\xe2\x96\x91"s}) {
        for (std::size_t before = 4093; before <= 4095; ++before) {
            ScriptedChannel channel;
            AnsiTerminal terminal(channel, utf8());
            channel.arrive(0ms, std::string(before, 'a') + key + "z");
            channel.writeTakes = 500ms;
            std::vector<std::string> got;
            for (std::string k = terminal.waitKey(); k != "z"; k = terminal.waitKey()) {
                if (k != "a") got.push_back(k);
                console::Screen screen;
                screen.writeText(k);  // the echo, blocked by the line
                terminal.present(screen);
            }
            ASSERT_EQ(got.size(), 1u) << before;
            EXPECT_NE(got[0], keys::Esc) << before;
        }
    }
}

TEST(AnsiTerminalReads, TypeAheadBeyondOneReadWaitsInTheLine) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    channel.arrive(0ms, std::string(10'000, 'k'));
    EXPECT_EQ(terminal.pollKey(), "k");
    EXPECT_EQ(channel.reads, 1);  // one read of at most 4 KB, the rest stays queued
}

TEST(AnsiTerminalReads, CrThenLfLateIsOneEnter) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    channel.arrive(0ms, "\r");
    channel.arrive(3s, "\nq");
    EXPECT_EQ(terminal.waitKey(), keys::Enter);
    EXPECT_EQ(terminal.waitKey(), "q");
}

TEST(AnsiTerminalReads, ALoneEscThatStaysAloneIsEscAfterItsWait) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    channel.arrive(0ms, "\x1b");
    channel.arrive(51ms, "[A");  // too late: the program was waiting
    EXPECT_EQ(terminal.waitKey(), keys::Esc);
    EXPECT_EQ(channel.now(), 50ms);
    EXPECT_EQ(terminal.waitKey(), "[");
}

// A report per key for the door's idle limit: typed keys count, Ctrl-L too;
// what a host sends of its own (a NUL, a cursor report) does not.
TEST(AnsiTerminalReads, ReportsEachKeyTakenAndNothingElse) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    int reported = 0;
    terminal.reportKeys([&reported] { ++reported; });
    channel.arrive(0ms, "\0"s + "\x1b[12;40R");
    EXPECT_EQ(terminal.pollKey(), "");
    EXPECT_EQ(reported, 0);
    channel.arrive(1ms, "a\x1b[B\x0c");
    EXPECT_EQ(terminal.waitKey(), "a");
    EXPECT_EQ(terminal.waitKey(), keys::Down);
    EXPECT_EQ(terminal.pollKey(), "");  // Ctrl-L: a repaint, no key, but typed
    EXPECT_EQ(reported, 3);
}

// The probe's answer, cut by the line at the probe's limit.
struct CutAnswer {
    const char* name;
    Millis restAt;
};

void PrintTo(const CutAnswer& cut, std::ostream* out) {
    *out << cut.name;
}

class ProbeCut : public ::testing::TestWithParam<CutAnswer> {};

TEST_P(ProbeCut, NeverQuitsAtTheMenu) {
    const std::string answer = "\x1b[7;3R\x1b[7;4R";
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
        ScriptedChannel channel;
        AnsiTerminal terminal(channel, TerminalEnvironment{Encoding::Cp437, nullptr, nullptr});
        channel.arrive(280ms, answer.substr(0, cut));
        channel.arrive(GetParam().restAt, answer.substr(cut));
        channel.arrive(5s, "q");
        const TerminalProfile profile = terminal.probe(300ms);
        // Whole by the limit, or cut inside a report and whole within the
        // rest of that report's Esc wait (250 ms from its last byte).
        const bool cutInside = cut != 6;
        const bool answered =
            GetParam().restAt <= 300ms || (cutInside && GetParam().restAt < 280ms + 250ms);
        EXPECT_EQ(profile.encoding, answered ? Encoding::Utf8 : Encoding::Cp437) << cut;
        channel.pass(1s);  // the title
        EXPECT_EQ(terminal.waitKey(), "q") << "cut after byte " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeCut,
                         ::testing::Values(CutAnswer{"RestWithinTheLimit", 290ms},
                                           CutAnswer{"RestJustAfterTheLimit", 320ms},
                                           CutAnswer{"RestDuringTheTitle", 900ms},
                                           CutAnswer{"RestAtTheMenu", 1500ms},
                                           CutAnswer{"RestWhileTheMenuWaits", 3s},
                                           CutAnswer{"RestNever", 1h}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiTerminalProbe, TheEraseIsReadyBeforeTheProbeGoesOut) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, TerminalEnvironment{});
    channel.goneAt(100ms);  // a hang-up (or a signal) while the probe waits
    EXPECT_THROW(terminal.probe(300ms), console::TerminalGone);
    ASSERT_EQ(channel.writes.size(), 1u);
    EXPECT_EQ(channel.writes[0].bytes, probeRequest());
    const std::string erase =
        "\x1b"
        "8    \x1b"
        "8";
    EXPECT_EQ(channel.kept.rfind(erase, 0), 0u) << ::testing::PrintToString(channel.kept);
    terminal.handBack();
    ASSERT_EQ(channel.handedBack.size(), 1u);
    EXPECT_EQ(channel.handedBack[0].rfind(erase, 0), 0u);
}

TEST(AnsiTerminalProbe, TheAnswerSetsTheProfile) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, TerminalEnvironment{Encoding::Utf8, "xterm", "truecolor"});
    channel.arrive(20ms, "\x1b[7;3R");
    channel.arrive(30ms, "\x1b[7;7R");  // eight bits, and it repeats
    const TerminalProfile profile = terminal.probe(300ms);
    EXPECT_EQ(profile.encoding, Encoding::Cp437);
    EXPECT_EQ(profile.colors, ColorMode::TrueColor);
    EXPECT_EQ(profile.blanking, Blanking::Erase);
    EXPECT_EQ(profile.repeat, Repeat::Rep);
    EXPECT_EQ(profile.escapeWait, 120ms);  // four round trips of 30 ms
    EXPECT_EQ(channel.now(), 30ms);        // no longer than the answer took
}

TEST(AnsiTerminalFrames, OneWritePerFrameTheModesWithTheFirst) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    console::Screen screen;
    screen.writeText("one");
    terminal.present(screen);
    screen.writeText(" two");
    terminal.present(screen);
    terminal.present(screen);  // nothing changed: nothing sent
    ASSERT_EQ(channel.writes.size(), 2u);
    EXPECT_EQ(channel.writes[0].bytes.rfind(Renderer::start(), 0), 0u);
    EXPECT_EQ(channel.writes[1].bytes.find(Renderer::start()), std::string::npos);
}

TEST(AnsiTerminalFrames, AStopHandsBackAndTheContinueRepaintsWithTheModes) {
    ScriptedChannel channel;
    AnsiTerminal terminal(channel, utf8());
    console::Screen screen;
    screen.writeText("shown");
    terminal.present(screen);
    channel.stopAt(10ms);
    channel.arrive(20ms, "q");
    EXPECT_EQ(terminal.waitKey(), "q");
    EXPECT_EQ(channel.stopped, 1);
    ASSERT_EQ(channel.handedBack.size(), 1u);
    EXPECT_NE(channel.handedBack[0].find("\x1b[?25h"), std::string::npos);
    ASSERT_EQ(channel.writes.size(), 2u);
    EXPECT_EQ(channel.writes[1].bytes.rfind(Renderer::start(), 0), 0u);
    EXPECT_NE(channel.writes[1].bytes.find("shown"), std::string::npos);
    terminal.handBack();
    EXPECT_EQ(channel.handedBack.size(), 2u);
    terminal.handBack();  // harmless twice
    EXPECT_EQ(channel.handedBack.size(), 2u);
}

// The abandon screen's pace, a frame every 70 ms, each a row of its own
// letter (A and B by turns, so a frame sent differs from the one before), on
// a line that carries `rate` bytes a second; Enter typed at `enterAt`.
struct Paced {
    std::vector<ScriptedChannel::Write> writes;
    Millis answered;   // when the program took the Enter
    Millis lastFrame;  // when the last screen had gone out whole
    int presented = 0;
};

Paced animate(std::size_t rate, Millis enterAt) {
    ScriptedChannel channel;
    channel.line.setRate(rate);
    AnsiTerminal terminal(channel, utf8());
    channel.arrive(enterAt, "\r");
    Paced paced;
    console::Screen screen;
    for (int frame = 0;; ++frame) {
        screen.placeCursor(10, 31);
        screen.writeText(std::string(40, frame % 2 == 0 ? 'A' : 'B'));
        terminal.present(screen);
        ++paced.presented;
        if (terminal.pollKey() == keys::Enter) break;
        channel.pass(70ms);
    }
    paced.answered = channel.now();
    // The end: the last screen stays, then the terminal is handed back.
    terminal.handBack();
    paced.writes = channel.writes;
    paced.writes.push_back(
        {channel.now(), channel.handedBack.at(0), channel.line.unsent(channel.now())});
    channel.line.wrote(channel.handedBack.at(0).size(), channel.now());
    paced.lastFrame = channel.now();
    while (channel.line.unsent(paced.lastFrame) > 0) paced.lastFrame += 1ms;
    return paced;
}

TEST(AnsiTerminalSlowLine, AFastLineGetsEveryFrame) {
    const Paced paced = animate(0, 3s);
    // The hand-back, and one write for each frame.
    EXPECT_EQ(paced.writes.size(), static_cast<std::size_t>(paced.presented) + 1);
}

TEST(AnsiTerminalSlowLine, ASlowLineSkipsFramesAndAnswersWithinAboutOneFrame) {
    for (const std::size_t rate : {240u, 960u}) {
        const Paced paced = animate(rate, 20s);
        EXPECT_LT(paced.writes.size(), static_cast<std::size_t>(paced.presented)) << rate;
        // Nothing is queued behind the line before a frame goes out, so the
        // last screen reaches the caller within a frame's line time.
        std::size_t largest = 0;
        for (const auto& w : paced.writes) {
            largest = std::max(largest, w.bytes.size());
            if (&w != &paced.writes.back()) {
                EXPECT_EQ(w.behind, 0u) << rate;
            }
        }
        const Millis frameTime{largest * 1000 / rate};
        EXPECT_LE(paced.lastFrame - 20s, 2 * frameTime + 70ms)
            << rate << " B/s: the largest frame " << largest << " B, the last screen out at "
            << paced.lastFrame.count() << " ms";
        // And it is the last screen: the last row sent is the last frame's.
        std::string all;
        for (const auto& w : paced.writes) all += w.bytes;
        const char last = (paced.presented - 1) % 2 == 0 ? 'A' : 'B';
        const char other = last == 'A' ? 'B' : 'A';
        EXPECT_GT(all.rfind(std::string(40, last)) + 1, all.rfind(std::string(40, other)) + 1)
            << rate;
    }
}

TEST(AnsiTerminalSlowLine, AFrameSkippedBeforeAWaitGoesOutOnceTheLineCaughtUp) {
    ScriptedChannel channel;
    channel.line.setRate(240);
    AnsiTerminal terminal(channel, utf8());
    console::Screen screen;
    screen.writeText("first");
    terminal.present(screen);
    screen.writeText(" second");
    terminal.present(screen);  // behind: skipped
    ASSERT_EQ(channel.writes.size(), 1u);
    channel.arrive(15s, "k");
    EXPECT_EQ(terminal.waitKey(), "k");
    ASSERT_EQ(channel.writes.size(), 2u);
    EXPECT_NE(channel.writes[1].bytes.find("second"), std::string::npos);
    // Soon after the line caught up with the first (the whole screen).
    const Millis caughtUp{channel.writes[0].bytes.size() * 1000 / 240};
    EXPECT_EQ(channel.writes[1].behind, 0u);
    EXPECT_LT(channel.writes[1].at, caughtUp + 20ms);
}

// A terminal that draws what it gets at `rate` bytes a second, as a client
// that emulates a modem does, and answers a cursor position request once its
// drawing has reached it, `late` after that (nullopt: never). What it got
// has left the line: the channel reports nothing unsent. It answers once the
// test lets it (after the probe), from the top row, where an answer read as
// a key would be F3.
class DrawingChannel : public ScriptedChannel {
  public:
    DrawingChannel(std::size_t rate, std::optional<Millis> late) : late_(late) {
        drawing_.setRate(rate);
    }
    void write(std::string_view bytes) override {
        const Millis at = now();
        const std::size_t before = drawing_.unsent(at);
        ScriptedChannel::write(bytes);
        drawing_.wrote(bytes.size(), at);
        if (!answering) return;
        const std::string_view request = dsrCursor();
        for (auto i = bytes.find(request); i != std::string_view::npos;
             i = bytes.find(request, i + 1)) {
            ++requests;
            if (!late_) continue;
            const std::size_t upTo = before + i + request.size();
            const Millis drawn{
                drawing_.rate() == 0 ? 0 : (upTo * 1000 + drawing_.rate() - 1) / drawing_.rate()};
            arrive(at + std::max(drawn, Millis(1)) + *late_, "\x1b[1;41R");
        }
    }
    // When everything written so far has been drawn.
    Millis drawnAt() {
        Millis t = now();
        while (drawing_.unsent(t) > 0) t += 1ms;
        return t;
    }
    bool answering = false;
    int requests = 0;

  private:
    LineBacklog drawing_;
    std::optional<Millis> late_;
};

// The abandon screen's pace again, on a terminal that answered the probe and
// draws at `rate`; keys typed at `typed`, the last of them Enter.
struct Drawn {
    std::vector<std::string> keys;  // as the program took them
    std::vector<Millis> takenAt;
    int presented = 0;
    std::size_t frames = 0;  // writes of frames, the hand-back not counted
    int requests = 0;
    Millis drawnAt;           // when the last screen and the hand-back had been drawn
    bool answerLeft = false;  // an answer came after the hand-back, to whoever reads next
};

Drawn animateOn(std::size_t rate, std::optional<Millis> late,
                const std::vector<std::pair<Millis, std::string>>& typed, bool probed = true) {
    DrawingChannel channel(rate, late);
    AnsiTerminal terminal(channel, TerminalEnvironment{});
    if (probed) channel.arrive(1ms, "\x1b[1;1R\x1b[1;2R");
    terminal.probe(300ms);
    channel.answering = true;
    const std::size_t before = channel.writes.size();
    for (const auto& [at, key] : typed) channel.arrive(at, key);
    Drawn drawn;
    console::Screen screen;
    for (int frame = 0;; ++frame) {
        screen.placeCursor(10, 31);
        screen.writeText(std::string(40, frame % 2 == 0 ? 'A' : 'B'));
        terminal.present(screen);
        ++drawn.presented;
        const std::string key = terminal.pollKey();
        if (!key.empty()) {
            drawn.keys.push_back(key);
            drawn.takenAt.push_back(channel.now());
        }
        if (key == keys::Enter) break;
        channel.pass(70ms);
    }
    drawn.frames = channel.writes.size() - before;
    terminal.handBack();
    channel.write(channel.handedBack.at(0));  // drawn like the rest
    drawn.requests = channel.requests;
    drawn.drawnAt = channel.drawnAt();
    channel.pass(1h);
    drawn.answerLeft = channel.waitReadable(0ms);
    return drawn;
}

struct DrawingCase {
    const char* name;
    std::size_t rate;  // bytes a second the terminal draws; 0: at once
    std::optional<Millis> late;
    bool probed;  // it answered the start-up probe
    bool skips;   // frames are skipped
    // The last screen drawn this soon after the Enter; nullopt: no bound
    // (the frames queue behind the terminal's drawing).
    std::optional<Millis> drawnWithin;
    bool answerLeft;  // the hand-back cannot wait that long for the last answer
};

const std::vector<DrawingCase> drawingCases = {
    {"FastLine", 0, 0ms, true, false, 10ms, false},
    {"ClientDrawsAt2400", 240, 0ms, true, true, 1s, false},
    {"ClientDrawsAt9600", 960, 0ms, true, true, 1s, false},
    {"AnswersLate", 240, 3s, true, true, 5s, true},
    // Frames are skipped until the wait is given up; then it is paced by the
    // line alone, which is fast here.
    {"NeverAnswers", 0, std::nullopt, true, true, 10ms, false},
    // No answer to the probe: no requests, every frame sent, however slowly
    // the terminal draws.
    {"NeverAnsweredTheProbe", 240, 0ms, false, false, std::nullopt, false},
};

class PacedByAnswers : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(PacedByAnswers, SkipsFramesOnlyWhileBehindAndLosesNoKey) {
    const DrawingCase& c = GetParam();
    constexpr Millis enterAt = 20s;
    const std::vector<std::pair<Millis, std::string>> typed = {
        {3s, "a"}, {3010ms, "\x1b[A"}, {11s, "b"}, {enterAt, "\r"}};
    const Drawn drawn = animateOn(c.rate, c.late, typed, c.probed);
    // Every key, none twice, no answer among them, each taken at the first
    // poll after it came (one every 70 ms).
    EXPECT_EQ(drawn.keys, (std::vector<std::string>{"a", S(keys::Up), "b", S(keys::Enter)}));
    ASSERT_EQ(drawn.takenAt.size(), typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        EXPECT_LE(drawn.takenAt[i] - typed[i].first, 100ms) << typed[i].second;
    }
    EXPECT_EQ(drawn.frames < static_cast<std::size_t>(drawn.presented), c.skips)
        << drawn.frames << " of " << drawn.presented;
    if (!c.skips) {
        EXPECT_EQ(drawn.frames, static_cast<std::size_t>(drawn.presented));
    }
    // At most about two a second, and none to a terminal that never answered.
    EXPECT_LE(drawn.requests, static_cast<int>(enterAt / ReplyPacer::AskEvery) + 1);
    EXPECT_EQ(drawn.requests > 0, c.probed);
    if (c.drawnWithin) {
        EXPECT_LE(drawn.drawnAt - drawn.takenAt.back(), *c.drawnWithin);
    }
    EXPECT_EQ(drawn.answerLeft, c.answerLeft);
}

INSTANTIATE_TEST_SUITE_P(AnsiTerminalSlowLine, PacedByAnswers, ::testing::ValuesIn(drawingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::ansi
