#include "ansi/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.hpp"

namespace vx::ansi {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Millis = KeyDecoder::Millis;

// The next key, "" when none is ready; a report read as what it is typed,
// since nothing here asked for one.
std::string next(KeyDecoder& decoder) {
    for (Token token = decoder.take();
         token.outcome == Outcome::Key || token.outcome == Outcome::Report;
         token = decoder.take()) {
        if (!token.key.empty()) return token.key;
    }
    return {};
}

std::vector<std::string> drain(KeyDecoder& decoder) {
    std::vector<std::string> keys;
    for (std::string key = next(decoder); !key.empty(); key = next(decoder)) keys.push_back(key);
    return keys;
}

std::vector<std::string> decodeAll(Encoding encoding, const std::string& bytes) {
    KeyDecoder decoder(encoding);
    decoder.feed(bytes, 0ms);
    decoder.tick(1000ms);  // whatever is still pending resolves
    return drain(decoder);
}

std::vector<std::string> decodeByteByByte(Encoding encoding, const std::string& bytes) {
    KeyDecoder decoder(encoding);
    Millis t = 0ms;
    for (const char b : bytes) {
        decoder.feed(std::string(1, b), t);
        t += 5ms;  // a slow link, still within the escape time
    }
    decoder.tick(t + 1000ms);
    return drain(decoder);
}

std::string k(std::string_view key) {
    return std::string(key);
}
std::string fkey(int scan) {
    return {'\0', static_cast<char>(scan)};
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<DecodeCase> utf8Cases = {
    {"plain text", "ab Z~", {"a", "b", " ", "Z", "~"}},
    {"Enter as CR", "\r", {k(keys::Enter)}},
    {"Enter as LF", "\n", {k(keys::Enter)}},
    {"Enter as CR LF", "\r\n", {k(keys::Enter)}},
    {"Enter as CR NUL", "\r\0"s, {k(keys::Enter)}},
    {"two Enters as CR CR", "\r\r", {k(keys::Enter), k(keys::Enter)}},
    {"two Enters as CR LF CR LF", "\r\n\r\n", {k(keys::Enter), k(keys::Enter)}},
    {"LF LF is two Enters", "\n\n", {k(keys::Enter), k(keys::Enter)}},
    {"Backspace as DEL", "\x7f", {k(keys::Backspace)}},
    {"Backspace as BS", "\x08", {k(keys::Backspace)}},
    {"Tab", "\t", {k(keys::Tab)}},
    {"other control bytes pass", "\x01\x1a", {"\x01", "\x1a"}},
    {"a lone NUL is no key", "\0x"s, {"x"}},
    {"lone Esc", "\x1b", {k(keys::Esc)}},
    {"Esc then a letter", "\x1bq", {k(keys::Esc), "q"}},
    {"Esc Esc", "\x1b\x1b", {k(keys::Esc), k(keys::Esc)}},
    {"arrows CSI",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {k(keys::Up), k(keys::Down), k(keys::Right), k(keys::Left)}},
    {"arrows SS3",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {k(keys::Up), k(keys::Down), k(keys::Right), k(keys::Left)}},
    {"arrows with modifiers",
     "\x1b[1;5A\x1b[1;2D\x1bO5B",
     {k(keys::Up), k(keys::Left), k(keys::Down)}},
    {"Home End xterm",
     "\x1b[H\x1b[F\x1bOH\x1bOF",
     {k(keys::Home), k(keys::End), k(keys::Home), k(keys::End)}},
    {"VT220 editing keys",
     "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {k(keys::Home), k(keys::Insert), k(keys::Delete), k(keys::End), k(keys::PageUp),
      k(keys::PageDown)}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {k(keys::Home), k(keys::End)}},
    {"modified Delete", "\x1b[3;5~", {k(keys::Delete)}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {fkey(59), fkey(60), fkey(61), fkey(62)}},
    {"F1-F4 modified CSI", "\x1b[1;2P\x1b[1;5S", {fkey(59), fkey(62)}},
    {"F1-F12 VT220",
     "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
     {fkey(59), fkey(63), fkey(64), k(keys::F10), k(keys::F11), k(keys::F12)}},
    {"F1-F5 Linux console", "\x1b[[A\x1b[[E", {k(keys::F1), fkey(63)}},
    {"unknown tilde key dropped", "\x1b[99~x", {"x"}},
    {"bracketed paste marker dropped", "\x1b[200~a", {"a"}},
    {"private report dropped", "\x1b[?1;2cz", {"z"}},
    {"intermediate byte dropped", "\x1b[2 qz", {"z"}},
    {"keypad five dropped", "\x1b[E\x1bOEz", {"z"}},
    {"unknown SS3 dropped", "\x1bOxz", {"z"}},
    {"unknown Linux console key dropped", "\x1b[[Zz", {"z"}},
    {"long parameter list dropped", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12mq", {"q"}},
    {"broken CSI keeps the byte that broke it", "\x1b[1\rx", {k(keys::Enter), "x"}},
    {"CSI broken by Esc", "\x1b[\x1b[A", {k(keys::Up)}},
    {"UTF-8 to CP437", "é½░", {"\x82", "\xab", "\xb0"}},
    {"UTF-8 without CP437 form dropped", "a€😀b", {"a", "b"}},
    {"NBSP maps to 255", "\xc2\xa0", {"\xff"}},
    // A byte that belongs to no whole sequence is its CP437 character: a
    // CP437 caller's key behind a board that took the line for UTF-8.
    {"CP437 bytes of a caller", "Zo\x89 \x82t\x82", {"Z", "o", "\x89", " ", "\x82", "t", "\x82"}},
    {"stray continuations",
     "\x80\xbf"
     "a",
     {"\x80", "\xbf", "a"}},
    {"leads that are never UTF-8",
     "\xc0\xafx\xc1\x81\xf5\xff",
     {"\xc0", "\xaf", "x", "\xc1", "\x81", "\xf5", "\xff"}},
    {"overlong three-byte: each byte, and what follows",
     "\xe0\x80\xafx",
     {"\xe0", "\x80", "\xaf", "x"}},
    {"surrogate: each byte", "\xed\xa0\x80x", {"\xed", "\xa0", "\x80", "x"}},
    {"beyond U+10FFFF: each byte", "\xf4\x90\x80\x80x", {"\xf4", "\x90", "\x80", "\x80", "x"}},
    {"broken sequence rereads an ASCII byte", "\xc3q", {"\xc3", "q"}},
    {"broken sequence rereads a new lead", "\xe2\xc3\xa9", {"\xe2", "\x82"}},
    {"broken sequence rereads an Esc sequence", "\xe2\x94\x1b[A", {"\xe2", "\x94", k(keys::Up)}},
    {"truncated at the end: each byte once the wait is over", "a\xe2\x94", {"a", "\xe2", "\x94"}},
};

class DecodesUtf8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesUtf8, InOneRead) {
    EXPECT_EQ(decodeAll(Encoding::Utf8, GetParam().bytes), GetParam().keys);
}

TEST_P(DecodesUtf8, ByteByByte) {
    EXPECT_EQ(decodeByteByByte(Encoding::Utf8, GetParam().bytes), GetParam().keys);
}

std::string caseName(const ::testing::TestParamInfo<DecodeCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, DecodesUtf8, ::testing::ValuesIn(utf8Cases), caseName);

std::string both(char character, std::string_view bytes) {
    return keys::twoReadings(character, bytes);
}

// A CP437 terminal's caller may sit behind a board that converts what we
// send but not what is typed: bytes that spell one UTF-8 character with a
// CP437 form come as one key with both readings; all else byte by byte.
const std::vector<DecodeCase> cp437Cases = {
    {"CP437 bytes are their own keys", "\x82\xb0\x89", {"\x82", "\xb0", "\x89"}},
    {"a UTF-8 letter reads both ways", "Zo\xc3\xab", {"Z", "o", both('\x89', "\xc3\xab")}},
    {"so do UTF-8 line drawing and blocks",
     "\xe2\x94\x80\xe2\x96\x93",
     {both('\xc4', "\xe2\x94\x80"), both('\xb2', "\xe2\x96\x93")}},
    {"NBSP reads both ways", "\xc2\xa0", {both('\xff', "\xc2\xa0")}},
    {"a UTF-8 character without CP437 form is its bytes",
     "\xe2\x82\xac\xf0\x9f\x98\x80",
     {"\xe2", "\x82", "\xac", "\xf0", "\x9f", "\x98", "\x80"}},
    {"a lead broken by the next key", "\xc9\xcdx", {"\xc9", "\xcd", "x"}},
    {"a lead at the end, once the wait is over", "a\xe1", {"a", "\xe1"}},
    {"a lead before Enter and an arrow",
     "\xc3\r\xc3\x1b[A",
     {"\xc3", k(keys::Enter), "\xc3", k(keys::Up)}},
    {"sequences and Enter still decode",
     "\x1b[A\r\0\x7f\x1b"s,
     {k(keys::Up), k(keys::Enter), k(keys::Backspace), k(keys::Esc)}},
};

class DecodesCp437 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesCp437, InOneRead) {
    EXPECT_EQ(decodeAll(Encoding::Cp437, GetParam().bytes), GetParam().keys);
}

TEST_P(DecodesCp437, ByteByByte) {
    EXPECT_EQ(decodeByteByByte(Encoding::Cp437, GetParam().bytes), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Keys, DecodesCp437, ::testing::ValuesIn(cp437Cases), caseName);

struct EscTiming {
    Encoding encoding;
    Millis stillPending;
    Millis resolved;
};

class LoneEsc : public ::testing::TestWithParam<EscTiming> {};

TEST_P(LoneEsc, ResolvesOnlyWhenItsTimeIsUp) {
    const EscTiming& t = GetParam();
    KeyDecoder decoder(t.encoding);
    decoder.feed("\x1b", 1000ms);
    ASSERT_EQ(decoder.deadline(), 1000ms + t.resolved);
    decoder.tick(1000ms + t.stillPending);
    EXPECT_EQ(next(decoder), "");
    decoder.tick(1000ms + t.resolved);
    EXPECT_EQ(next(decoder), keys::Esc);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Timing, LoneEsc,
                         ::testing::Values(EscTiming{Encoding::Utf8, 49ms, 50ms},
                                           EscTiming{Encoding::Cp437, 249ms, 250ms}),
                         [](const auto& info) {
                             return std::string(info.param.encoding == Encoding::Utf8 ? "Utf8"
                                                                                      : "Cp437");
                         });

TEST(KeyDecoderTiming, SequenceSplitWithinTheEscapeTimeIsOneKey) {
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed("\x1b", 0ms);
    decoder.feed("[", 40ms);
    decoder.feed("A", 80ms);  // each byte restarts the wait
    EXPECT_EQ(drain(decoder), std::vector<std::string>{k(keys::Up)});
}

TEST(KeyDecoderTiming, EscThenLateBytesAreEscAndText) {
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed("\x1b", 0ms);
    decoder.tick(60ms);        // nothing more had come by then
    decoder.feed("[A", 60ms);  // too late to belong to the Esc
    EXPECT_EQ(drain(decoder), (std::vector<std::string>{k(keys::Esc), "[", "A"}));
}

// A lead byte waits for the rest of its character as an Esc does, in either
// encoding, and is a key of its own once the wait is over.
TEST(KeyDecoderTiming, ALeadWaitsForItsCharacterAsLongAsAnEsc) {
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Cp437}) {
        const Millis wait = KeyDecoder::escapeTime(encoding);
        KeyDecoder joined(encoding);
        joined.feed("\xc3", 0ms);
        joined.tick(wait - 1ms);
        EXPECT_NE(joined.outcome(), Outcome::Key);
        joined.feed("\xab", wait - 1ms);
        EXPECT_EQ(next(joined), encoding == Encoding::Utf8 ? "\x89" : both('\x89', "\xc3\xab"));

        KeyDecoder alone(encoding);
        alone.feed("\xc3", 0ms);
        EXPECT_EQ(alone.deadline(), wait);
        alone.tick(wait);
        alone.feed("\xab", wait);
        EXPECT_EQ(drain(alone), (std::vector<std::string>{"\xc3", "\xab"}));
    }
}

// Bytes that waited while the program was busy (a frame's write blocked)
// are read late, but they came in time: what they follow is not timed out
// before them, and the wait starts again from their read.
TEST(KeyDecoderTiming, BytesReadLateStillEndTheSequenceBeforeThem) {
    const std::vector<std::pair<std::string, std::string>> splits = {
        {"\x1b", "[A"}, {"\x1b[", "A"}, {"\xc3", "\xa9"}, {"\xe2\x82", "\xac\xe2\x96\x91"}};
    for (const auto& [first, rest] : splits) {
        KeyDecoder decoder(Encoding::Utf8);
        decoder.feed(first, 0ms);
        decoder.feed(rest, 500ms);
        decoder.tick(500ms);
        EXPECT_EQ(decodeAll(Encoding::Utf8, first + rest), drain(decoder)) << first;
    }
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed("\x1b[1", 0ms);
    decoder.feed(";5", 500ms);
    EXPECT_EQ(decoder.deadline(), 550ms);
}

TEST(KeyDecoderTiming, UnfinishedSequenceIsDroppedWhole) {
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed("\x1b[1;5", 0ms);
    decoder.tick(50ms);
    decoder.feed("x", 60ms);
    EXPECT_EQ(drain(decoder), std::vector<std::string>{"x"});
}

// A slow line may bring the second byte of Enter long after the first: it
// still belongs to that Enter unless some other byte came between.
struct EnterSplit {
    const char* name;
    std::vector<std::pair<Millis, std::string>> reads;
    int enters;
};

class SplitEnter : public ::testing::TestWithParam<EnterSplit> {};

TEST_P(SplitEnter, CountsTheEntersTyped) {
    KeyDecoder decoder(Encoding::Cp437);
    for (const auto& [at, bytes] : GetParam().reads) decoder.feed(bytes, at);
    decoder.tick(10s);
    int enters = 0;
    for (const auto& key : drain(decoder)) enters += key == keys::Enter ? 1 : 0;
    EXPECT_EQ(enters, GetParam().enters);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, SplitEnter,
    ::testing::Values(EnterSplit{"LfSecondsLate", {{0ms, "\r"}, {3000ms, "\n"}}, 1},
                      EnterSplit{"NulSecondsLate", {{0ms, "\r"}, {3000ms, "\0"s}}, 1},
                      EnterSplit{
                          "LfAfterTheLfOfCrLf", {{0ms, "\r"}, {10ms, "\n"}, {2000ms, "\n"}}, 2},
                      EnterSplit{"LfAfterAnotherKey", {{0ms, "\r"}, {5ms, "a"}, {10ms, "\n"}}, 2},
                      EnterSplit{"LfAfterALoneEsc", {{0ms, "\r"}, {5ms, "\x1b"}, {900ms, "\n"}}, 2},
                      EnterSplit{"CrCrLf", {{0ms, "\r\r"}, {700ms, "\n"}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoderTiming, TheWaitCanComeFromTheLine) {
    KeyDecoder decoder(Encoding::Cp437, 120ms);
    decoder.feed("\x1b", 0ms);
    EXPECT_EQ(decoder.deadline(), 120ms);
    decoder.feed("[", 110ms);
    decoder.feed("A", 220ms);
    decoder.feed("\x1b", 300ms);
    decoder.tick(419ms);
    EXPECT_TRUE(decoder.deadline().has_value());
    decoder.tick(420ms);
    EXPECT_EQ(drain(decoder), (std::vector<std::string>{k(keys::Up), k(keys::Esc)}));
    EXPECT_FALSE(decoder.deadline().has_value());
}

TEST(KeyDecoderQueue, KeysComeOldestFirstAcrossReads) {
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed("ab", 0ms);
    decoder.feed("\x1b[B", 1ms);
    decoder.feed("c", 2ms);
    EXPECT_EQ(next(decoder), "a");
    EXPECT_EQ(next(decoder), "b");
    EXPECT_EQ(next(decoder), keys::Down);
    EXPECT_EQ(next(decoder), "c");
    EXPECT_EQ(next(decoder), "");
}

// A sequence longer than any key is dropped up to its final byte, however it
// is split, and nothing of it reaches a field.
struct Overlong {
    const char* name;
    std::string sequence;
};

class OverlongSequence : public ::testing::TestWithParam<Overlong> {};

TEST_P(OverlongSequence, IsDroppedWhole) {
    const std::string bytes = "a" + GetParam().sequence + "z";
    EXPECT_EQ(decodeAll(Encoding::Utf8, bytes), (std::vector<std::string>{"a", "z"}));
    KeyDecoder decoder(Encoding::Utf8);
    Millis t = 0ms;
    for (std::size_t i = 0; i < bytes.size(); i += 7, t += 1ms) decoder.feed(bytes.substr(i, 7), t);
    decoder.tick(t + 1s);
    EXPECT_EQ(drain(decoder), (std::vector<std::string>{"a", "z"}));
}

INSTANTIATE_TEST_SUITE_P(
    KeyDecoderQueue, OverlongSequence,
    ::testing::Values(Overlong{"CsiDigits", "\x1b[" + std::string(100'000, '9') + "A"},
                      Overlong{"CsiParameters", "\x1b[" + std::string(5'000, ';') + "~"},
                      Overlong{"CsiIntermediates", "\x1b[1" + std::string(500, ' ') + "q"},
                      Overlong{"Ss3Digits", "\x1bO" + std::string(500, '5') + "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoderQueue, OverlongSequenceEndsAtAByteOfNoSequence) {
    // The byte that breaks it is read anew, as after any broken sequence.
    EXPECT_EQ(decodeAll(Encoding::Utf8, "\x1b[" + std::string(200, '1') + "\rq"),
              (std::vector<std::string>{k(keys::Enter), "q"}));
}

TEST(KeyDecoderQueue, OverlongSequenceThatStopsResolvesAfterTheWait) {
    KeyDecoder decoder(Encoding::Utf8);
    decoder.feed("\x1b[" + std::string(200, '1'), 0ms);
    EXPECT_EQ(decoder.deadline(), 50ms);
    decoder.tick(50ms);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    decoder.feed("12", 60ms);
    EXPECT_EQ(drain(decoder), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace vx::ansi
