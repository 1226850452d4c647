#include "ansi/encoding_probe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ansi/key_decoder.hpp"
#include "ansi/terminal_input.hpp"

namespace vx::ansi {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

struct ReplyCase {
    const char* name;
    std::string bytes;  // as they come back while the probe waits
    std::optional<Encoding> encoding;
    bool complete;
    std::string keys;  // what goes on to the key decoder
};

const std::vector<ReplyCase> replyCases = {
    {"Utf8", "\x1b[3;1R\x1b[3;2R", Encoding::Utf8, true, ""},
    {"EightBit", "\x1b[3;1R\x1b[3;3R", Encoding::Cp437, true, ""},
    {"Utf8Repeating", "\x1b[3;1R\x1b[3;4R", Encoding::Utf8, true, ""},
    {"EightBitRepeating", "\x1b[3;1R\x1b[3;5R", Encoding::Cp437, true, ""},
    {"TooFarTellsNothing", "\x1b[3;1R\x1b[3;6R", std::nullopt, true, ""},
    {"LongNumbers", "\x1b[120;199R\x1b[120;200R", Encoding::Utf8, true, ""},
    {"AtTheRightMarginTellsNothing", "\x1b[3;80R\x1b[3;80R", std::nullopt, true, ""},
    {"WrappedTellsNothing", "\x1b[3;80R\x1b[4;1R", std::nullopt, true, ""},
    {"NoAnswer", "", std::nullopt, false, ""},
    {"OnlyOneReport", "\x1b[3;1R", std::nullopt, false, ""},
    {"KeysBeforeAmongAndAfter", "ab\x1b[A\x1b[3;1Rc\x1b[3;2R\x1b[1;2Rd", Encoding::Utf8, true,
     "ab\x1b[Ac\x1b[1;2Rd"},  // Shift+F3 after the answer is a key
    {"EscTypedRightBeforeAReport", "\x1b\x1b[3;1R\x1b[3;2R", Encoding::Utf8, true, "\x1b"},
    {"ReportBegunWhenTheWaitEnds", "x\x1b[3;1R\x1b[3", std::nullopt, false, "x\x1b[3"},
    {"GarbledMissingColumn", "\x1b[3;R\x1b[3;1R\x1b[3;2R", Encoding::Utf8, true, "\x1b[3;R"},
    {"GarbledMissingRow", "\x1b[;1R", std::nullopt, false, "\x1b[;1R"},
    {"GarbledPrivateMarker", "\x1b[?3;1R", std::nullopt, false, "\x1b[?3;1R"},
    {"GarbledThreeNumbers", "\x1b[3;1;1R", std::nullopt, false, "\x1b[3;1;1R"},
    {"GarbledTooManyDigits", "\x1b[123456;1R", std::nullopt, false, "\x1b[123456;1R"},
    {"GarbledByAnotherKey", "\x1b[3;1\rR", std::nullopt, false, "\x1b[3;1\rR"},
};

// The terminal's input while the probe waits, fed `bytes` in pieces of `step`,
// then told the encoding: the reports it took and the keys it then decodes.
struct Probed {
    std::vector<CursorReport> reports;
    std::vector<std::string> keys;
};

// The keys; the answers that come late are no one's.
std::vector<std::string> drain(TerminalInput& input) {
    std::vector<std::string> keys;
    for (Token token = input.take();
         token.outcome == Outcome::Key || token.outcome == Outcome::Report; token = input.take()) {
        if (token.outcome == Outcome::Key) keys.push_back(token.key);
    }
    return keys;
}

std::vector<std::string> drain(KeyDecoder& decoder) {
    std::vector<std::string> keys;
    for (Token token = decoder.take();
         token.outcome == Outcome::Key || token.outcome == Outcome::Report;
         token = decoder.take()) {
        if (!token.key.empty()) keys.push_back(token.key);
    }
    return keys;
}

Probed probeWith(const std::string& bytes, std::size_t step) {
    TerminalInput decoder(Encoding::Cp437, 250ms);
    decoder.holdKeys();
    decoder.expectReports(2);
    Millis t = 0ms;
    for (std::size_t i = 0; i < bytes.size(); i += step, t += 1ms) {
        decoder.feed(bytes.substr(i, step), t);
    }
    Probed probed;
    while (decoder.outcome() == Outcome::Report) probed.reports.push_back(decoder.take().report);
    decoder.useEncoding(Encoding::Utf8, 50ms);
    decoder.tick(t + 1s);
    probed.keys = drain(decoder);
    return probed;
}

std::vector<std::string> keysOf(const std::string& bytes) {
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed(bytes, 0ms);
    decoder.tick(1s);
    return drain(decoder);
}

class ProbeReplies : public ::testing::TestWithParam<ReplyCase> {};

void expectReply(const Probed& probed, const ReplyCase& c) {
    EXPECT_EQ(probed.reports.size() == 2, c.complete);
    EXPECT_EQ(readProbeAnswer(probed.reports, 1ms).encoding, c.encoding);
    // Read in the encoding the answer told, as if they came after it.
    EXPECT_EQ(probed.keys, keysOf(c.keys));
}

TEST_P(ProbeReplies, InOneRead) {
    expectReply(probeWith(GetParam().bytes, GetParam().bytes.size() + 1), GetParam());
}

TEST_P(ProbeReplies, ByteByByte) {
    expectReply(probeWith(GetParam().bytes, 1), GetParam());
}

INSTANTIATE_TEST_SUITE_P(EncodingProbe, ProbeReplies, ::testing::ValuesIn(replyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodingProbe, ALoneEscLeftWhenTheWaitEndsIsACutReportAndNoKey) {
    const Probed probed = probeWith("\x1b[3;1Ra\x1b", 1);
    EXPECT_EQ(probed.reports.size(), 1u);
    EXPECT_EQ(probed.keys, std::vector<std::string>{"a"});
}

TEST(EncodingProbe, AReportThatComesLateIsStillNoKey) {
    TerminalInput decoder(Encoding::Utf8, 50ms);
    decoder.holdKeys();
    decoder.expectReports(2);
    decoder.feed("\x1b[3;1R\x1b[1", 0ms);
    decoder.useEncoding(Encoding::Utf8, 50ms);  // the wait ended here
    decoder.feed(";2Rq\x1b[1;2R", 400ms);
    decoder.tick(1s);
    EXPECT_EQ(drain(decoder), (std::vector<std::string>{"q", "\0="s}));  // then Shift+F3
}

// The ESC of a cut report, dropped when its wait is up: the rest of the
// report, however late, is no keys either; anything else typed is.
TEST(EncodingProbe, TheRestOfACutReportIsNoKeysHoweverLate) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> afters = {
        {"[7;4Rq", {"q"}},
        {"q[7;4R", {"q", "[", "7", ";", "4", "R"}},
        {"[A", {"[", "A"}},
        {"[", {"["}},
    };
    for (const auto& [after, keys] : afters) {
        TerminalInput decoder(Encoding::Utf8, 50ms);
        decoder.holdKeys();
        decoder.expectReports(2);
        decoder.feed("\x1b[7;3R\x1b", 0ms);
        decoder.useEncoding(Encoding::Utf8, 50ms);
        decoder.tick(60ms);  // the lone ESC's wait is up
        decoder.feed(after, 2s);
        decoder.tick(3s);
        EXPECT_EQ(drain(decoder), keys) << after;
    }
}

TEST(EncodingProbe, RequestReportsTheCursorAroundOneTwoByteCharacterRepeated) {
    EXPECT_EQ(probeRequest(),
              "\x1b"
              "7\x1b[6n\xC2\xA2\x1b[2b\x1b[6n");
}

struct Moved {
    std::vector<CursorReport> reports;
    bool repeats;
    std::string cleanup;  // the blanks between ESC 8 and ESC 8
};

TEST(EncodingProbe, RepeatingIsTwoColumnsFurtherAndTheCleanupBlanksWhatItTook) {
    const std::vector<Moved> cases = {
        {{{3, 1}, {3, 2}}, false, " "},    {{{3, 1}, {3, 3}}, false, "  "},
        {{{3, 1}, {3, 4}}, true, "   "},   {{{3, 1}, {3, 5}}, true, "    "},
        {{{3, 1}, {3, 6}}, false, "    "}, {{{3, 78}, {4, 2}}, false, "    "},
        {{{3, 1}}, false, "    "},         {{}, false, "    "},
    };
    for (const Moved& c : cases) {
        const ProbeAnswer answer = readProbeAnswer(c.reports, 5ms);
        const std::string columns =
            c.reports.size() == 2 ? std::to_string(c.reports[1].column) : std::string("-");
        EXPECT_EQ(answer.repeats, c.repeats) << columns;
        EXPECT_EQ(probeCleanup(answer),
                  "\x1b"
                  "8" +
                      c.cleanup +
                      "\x1b"
                      "8")
            << columns;
        EXPECT_EQ(answer.roundTrip.has_value(), c.reports.size() == 2);
    }
}

struct Decision {
    std::optional<Encoding> answer;
    Encoding locale;
    Encoding chosen;
};

class EncodingDecision : public ::testing::TestWithParam<Decision> {};

TEST_P(EncodingDecision, TheAnswerWinsOverTheLocale) {
    EXPECT_EQ(chooseEncoding(GetParam().answer, GetParam().locale), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    EncodingProbe, EncodingDecision,
    ::testing::Values(Decision{Encoding::Utf8, Encoding::Utf8, Encoding::Utf8},
                      Decision{Encoding::Utf8, Encoding::Cp437, Encoding::Utf8},
                      Decision{Encoding::Cp437, Encoding::Utf8, Encoding::Cp437},
                      Decision{Encoding::Cp437, Encoding::Cp437, Encoding::Cp437},
                      Decision{std::nullopt, Encoding::Utf8, Encoding::Utf8},
                      Decision{std::nullopt, Encoding::Cp437, Encoding::Cp437}));

struct EscapeWait {
    std::optional<Millis> roundTrip;
    Encoding encoding;
    Millis wait;
};

class EscapeWaits : public ::testing::TestWithParam<EscapeWait> {};

TEST_P(EscapeWaits, ComeFromTheLine) {
    EXPECT_EQ(chooseEscapeWait(GetParam().roundTrip, GetParam().encoding), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(EncodingProbe, EscapeWaits,
                         ::testing::Values(EscapeWait{0ms, Encoding::Cp437, 50ms},
                                           EscapeWait{12ms, Encoding::Utf8, 50ms},
                                           EscapeWait{30ms, Encoding::Utf8, 120ms},
                                           EscapeWait{80ms, Encoding::Cp437, 320ms},
                                           EscapeWait{250ms, Encoding::Utf8, 400ms},
                                           EscapeWait{std::nullopt, Encoding::Utf8, 50ms},
                                           EscapeWait{std::nullopt, Encoding::Cp437, 250ms}));

}  // namespace
}  // namespace vx::ansi
