#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "ansi/key_decoder.hpp"

namespace vx::console {
namespace {

using namespace cp437::literals;
using namespace std::chrono_literals;

TEST(Cp437, EveryPrintableByteHasItsOwnCharacter) {
    std::set<char32_t> seen;
    for (int b = 0x20; b < 0x100; ++b) {
        const char32_t c = cp437::unicode[static_cast<std::size_t>(b)];
        EXPECT_TRUE(seen.insert(c).second)
            << "byte " << b << " shares U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(cp437::fromUnicode(c), b) << "byte " << b;
    }
}

// What the renderer sends for a byte is what the key decoder turns back into
// that byte: typed text and shown text agree.
TEST(Cp437, Utf8FormDecodesBackToTheSameByte) {
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;  // DEL is the Backspace key, not a character
        std::string utf8;
        cp437::appendUtf8(utf8, static_cast<std::uint8_t>(b));
        ansi::KeyDecoder decoder(Encoding::Utf8);
        decoder.feed(utf8, 0ms);
        EXPECT_EQ(decoder.take().key, std::string(1, static_cast<char>(b))) << "byte " << b;
    }
}

TEST(Cp437, ToUtf8AndLiterals) {
    EXPECT_EQ(cp437::toUtf8("\xb0\xb1\xb2 ok \xc9\xcd\xbb"), "░▒▓ ok ╔═╗");
    EXPECT_EQ("░▒▓ ok ╔═╗"_cp, "\xb0\xb1\xb2 ok \xc9\xcd\xbb");
    EXPECT_EQ(cp437::toUtf8("\x01\xff"), "☺\u00a0");
    EXPECT_EQ(cp437::fromUnicode(U'€'), std::nullopt);
}

}  // namespace
}  // namespace vx::console
