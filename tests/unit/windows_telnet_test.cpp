// Telnet's framing: data kept, commands and options dropped, however the
// bytes are cut into reads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/windows/telnet.hpp"

namespace vx::windows {
namespace {

using namespace std::string_literals;

TEST(Telnet, OutputDoublesEveryIac) {
    EXPECT_EQ(escapeIac("ab"), "ab");
    EXPECT_EQ(escapeIac("\xff"s), "\xff\xff"s);
    EXPECT_EQ(escapeIac("a\xff\xff"
                        "b"s),
              "a\xff\xff\xff\xff"
              "b"s);
    EXPECT_EQ(escapeIac(""), "");
}

struct InputCase {
    const char* name;
    std::string sent;
    std::string data;
};

const InputCase InputCases[] = {
    {"plain keys", "zb\r", "zb\r"},
    {"IAC IAC is a 0xFF of data",
     "a\xff\xff"
     "b"s,
     "a\xff"
     "b"s},
    {"option talk is dropped",
     "\xff\xfb\x01"
     "a\xff\xfd\x03"
     "b\xff\xfc\x22\xff\xfe\x18"
     "c"s,
     "abc"},
    {"NOP, GA and AYT are dropped",
     "\xff\xf1"
     "a\xff\xf9"
     "b\xff\xf6"s,
     "ab"},
    {"a subnegotiation is dropped whole", "x\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0y"s, "xy"},
    {"an IAC inside a subnegotiation",
     "\xff\xfa\x18\x00"
     "AN\xff\xffSI\xff\xf0"
     "k"s,
     "k"},
    {"Esc sequences pass as data", "\x1b[A\x1b[6n"s, "\x1b[A\x1b[6n"s},
    {"a subnegotiation that never ends gives the keys back",
     "\xff\xfa\x18"s + std::string(TelnetReader::LongestSubnegotiation, 'z') + "ok", "ok"},
};

class TelnetInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(TelnetInput, GivesTheDataAtEverySplit) {
    const InputCase& c = GetParam();
    {
        TelnetReader whole;
        std::string out;
        whole.feed(c.sent, out);
        EXPECT_EQ(out, c.data) << "in one read";
    }
    for (std::size_t cut = 1; cut < c.sent.size(); ++cut) {
        TelnetReader split;
        std::string out;
        split.feed(std::string_view(c.sent).substr(0, cut), out);
        split.feed(std::string_view(c.sent).substr(cut), out);
        EXPECT_EQ(out, c.data) << "cut after " << cut;
    }
    TelnetReader bytewise;
    std::string out;
    for (const char ch : c.sent) bytewise.feed(std::string_view(&ch, 1), out);
    EXPECT_EQ(out, c.data) << "a byte a read";
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetInput, ::testing::ValuesIn(InputCases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    }
    return name;
});

}  // namespace
}  // namespace vx::windows
