#include "door/spool_name.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace vx::door {
namespace {

using namespace std::chrono;

TEST(SpoolStamp, IsUtcFromTheCalendar) {
    const std::vector<std::pair<sys_seconds, std::string>> table = {
        {sys_seconds{0s}, "19700101T000000Z"},
        // 2027-01-04 17:18:26 UTC: Tokyo's clock already reads the 5th.
        {sys_days{2027y / January / 4} + 17h + 18min + 26s, "20270104T171826Z"},
        {sys_days{2026y / December / 24} + 8h + 15min, "20261224T081500Z"},
        {sys_days{2028y / February / 29} + 23h + 59min + 59s, "20280229T235959Z"},
    };
    for (const auto& [time, stamp] : table) EXPECT_EQ(spoolStamp(time), stamp);
}

// The zone of the process running the test, not of the door: the stamp
// does not move with it.
TEST(SpoolStamp, IgnoresTheZone) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    const std::time_t t = 1799083106;  // 2027-01-04T17:18:26Z
    EXPECT_EQ(spoolStamp(sys_seconds{seconds{t}}), "20270104T171826Z");
    if (saved != nullptr) {
        ::setenv("TZ", before.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(SpoolNames, KeepOnlyPlainBytes) {
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"ab", "ab"}, {"-", "_"},         {"..", "__"}, {"*", "_"},
        {" ;", "__"}, {"\xff\xfe", "__"}, {"", "_"},    {"Mod_7", "Mod_7"},
    };
    for (const auto& [text, part] : parts) EXPECT_EQ(spoolNamePart(text), part) << text;

    const std::vector<std::pair<std::optional<std::string_view>, std::string>> nodes = {
        {"3", "n3"},
        {"../7;rm -rf", "n7rmrf"},
        {std::nullopt, "none"},
        {"", "none"},
        {"/;.", "none"},
        {"node_12", "nnode_12"},
        {std::string_view("12345678901234567890"), "n1234567890123456"},
    };
    for (const auto& [node, name] : nodes) EXPECT_EQ(spoolNode(node), name);

    EXPECT_EQ(spoolFileName("20261224T081500Z-n3-ab", 0), "20261224T081500Z-n3-ab-vxri.app");
    EXPECT_EQ(spoolFileName("20261224T081500Z-n3-ab", 2), "20261224T081500Z-n3-ab.2-vxri.app");
}

}  // namespace
}  // namespace vx::door
