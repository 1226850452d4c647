#include "ansi/encoding_probe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::ansi {
namespace {

using namespace std::chrono_literals;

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

class ProbeReplies : public ::testing::TestWithParam<ReplyCase> {};

void expectReply(ProbeReply& reply, const ReplyCase& c) {
    EXPECT_EQ(reply.complete(), c.complete);
    EXPECT_EQ(reply.encoding(), c.encoding);
    EXPECT_EQ(reply.takeKeys(), c.keys);
}

TEST_P(ProbeReplies, InOneRead) {
    ProbeReply reply;
    reply.feed(GetParam().bytes);
    expectReply(reply, GetParam());
}

TEST_P(ProbeReplies, ByteByByte) {
    ProbeReply reply;
    for (const char b : GetParam().bytes) reply.feed(std::string(1, b));
    expectReply(reply, GetParam());
}

INSTANTIATE_TEST_SUITE_P(EncodingProbe, ProbeReplies, ::testing::ValuesIn(replyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodingProbe, RequestReportsTheCursorAroundOneTwoByteCharacterRepeated) {
    EXPECT_EQ(probeRequest(),
              "\x1b"
              "7\x1b[6n\xC2\xA2\x1b[2b\x1b[6n");
}

TEST(EncodingProbe, RepeatingIsTwoColumnsFurther) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\x1b[3;1R\x1b[3;2R", false}, {"\x1b[3;1R\x1b[3;3R", false},
        {"\x1b[3;1R\x1b[3;4R", true},  {"\x1b[3;1R\x1b[3;5R", true},
        {"\x1b[3;1R\x1b[3;6R", false}, {"\x1b[3;78R\x1b[4;2R", false},
        {"\x1b[3;1R", false},
    };
    for (const auto& [bytes, repeats] : cases) {
        ProbeReply reply;
        reply.feed(bytes);
        EXPECT_EQ(reply.repeats(), repeats) << bytes.substr(1);
    }
}

TEST(EncodingProbe, CleanupBlanksWhatTheProbeTookAndPutsTheCursorBack) {
    ProbeReply utf8;
    utf8.feed("\x1b[3;1R\x1b[3;2R");
    EXPECT_EQ(utf8.cleanup(),
              "\x1b"
              "8 \x1b"
              "8");
    ProbeReply eightBit;
    eightBit.feed("\x1b[3;1R\x1b[3;3R");
    EXPECT_EQ(eightBit.cleanup(),
              "\x1b"
              "8  \x1b"
              "8");
    ProbeReply repeating;
    repeating.feed("\x1b[3;1R\x1b[3;5R");
    EXPECT_EQ(repeating.cleanup(),
              "\x1b"
              "8    \x1b"
              "8");
    ProbeReply silent;
    EXPECT_EQ(silent.cleanup(),
              "\x1b"
              "8    \x1b"
              "8");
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
