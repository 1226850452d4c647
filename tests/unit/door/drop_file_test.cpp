#include "door/drop_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vx::door {
namespace {

// Lines joined as the boards write them: CR LF after each.
std::string dos(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// Lines joined with another line end after each.
std::string endedWith(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const auto& line : lines) out += line + end;
    return out;
}

std::vector<std::string> with(std::vector<std::string> lines, std::size_t n, std::string value) {
    lines.at(n - 1) = std::move(value);
    return lines;
}

std::vector<std::string> firstLines(std::vector<std::string> lines, std::size_t n) {
    lines.resize(n);
    return lines;
}

// As Synchronet and Mystic write it for a telnet caller on node 3.
const std::vector<std::string> door32 = {
    "2", "412", "38400", "Synchronet 3.19b", "17", "Zed Smith", "Zed Zero", "60", "2", "1", "3",
};

// The GAP form, 52 lines; the alias is line 36.
const std::vector<std::string> doorSys52 = {
    "COM1:",
    "38400",
    "8",
    "2",
    "38400",
    "Y",
    "N",
    "Y",
    "Y",
    "ZED SMITH",
    "Berlin, DE",
    "555-555-0100",
    "555-555-0101",
    "SECRET",
    "30",
    "12",
    "12/24/26",
    "2700",
    "45",
    "GR",
    "25",
    "N",
    "1,2",
    "1",
    "12/31/99",
    "17",
    "Z",
    "0",
    "0",
    "0",
    "9999",
    "01/01/70",
    R"(C:\BBS\USERS\)",
    R"(C:\BBS\GEN\)",
    "Sy Sop",
    "Zed Zero",
    "00:05",
    "Y",
    "N",
    "Y",
    "7",
    "0",
    "12/24/26",
    "08:15",
    "07:00",
    "9999",
    "0",
    "0",
    "0",
    "a comment",
    "0",
    "0",
};

const std::vector<std::string> dorInfo = {
    "VEXARI BBS", "SY",         "SOP", "COM0", "0 BAUD,N,8,1", "0",  "ZED",
    "SMITH",      "BERLIN, DE", "1",   "30",   "45",           "-1",
};

struct Expected {
    std::optional<DropFormat> format;
    std::optional<unsigned> node;
    std::string alias;
    Emulation emulation = Emulation::Ansi;
    std::optional<std::uint32_t> secondsLeft;
    std::optional<CommType> commType;
    std::optional<std::uint64_t> commHandle;
    // What the sysop's log must say, in this order; none when empty.
    std::vector<std::string> problems;
    bool commStdio = false;
};

struct Case {
    const char* name;
    std::string path;
    std::string bytes;
    Expected expected;
};

const Expected defaults{};

std::vector<Case> cases() {
    using enum DropFormat;
    return {
        // Each format and variant as boards write them.
        {"Door32Telnet",
         "/bbs/node3/DOOR32.SYS",
         dos(door32),
         {Door32, 3, "Zed Zero", Emulation::Ansi, 120, CommType::Telnet, 412, {}}},
        {"Door32LocalAsciiNoAlias",
         "door32.sys",
         dos(with(with(with(door32, 1, "0"), 10, "0"), 7, "")),
         {Door32, 3, "Zed Smith", Emulation::Ascii, 120, CommType::Local, 412, {}}},
        {"Door32LfOnlyNoLastEnd",
         "DOOR32.SYS",
         "2\n7\n0\nB\n1\nReal\nAli\n10\n30\n4\n12",
         {Door32, 12, "Ali", Emulation::Ansi, 1800, CommType::Telnet, 7, {}}},
        {"DoorSys52",
         "DOOR.SYS",
         dos(doorSys52),
         {DoorSys, 2, "Zed Zero", Emulation::Ansi, 2700, {}, {}, {}}},
        {"DoorSys31",
         "door.sys",
         dos(firstLines(doorSys52, 31)),
         {DoorSys, 2, "ZED SMITH", Emulation::Ansi, 2700, {}, {}, {}}},
        {"DoorSysNoGraphicsMinutesOnly",
         "DOOR.SYS",
         dos(with(with(firstLines(doorSys52, 31), 20, "NG"), 18, "")),
         {DoorSys, 2, "ZED SMITH", Emulation::Ascii, 45 * 60, {}, {}, {}}},
        {"DoorSysSevenBitWithDosEof",
         "DOOR.SYS",
         dos(with(firstLines(doorSys52, 31), 20, "7E")) + "\x1a",
         {DoorSys, 2, "ZED SMITH", Emulation::Ascii, 2700, {}, {}, {}}},
        {"DorInfo1",
         "/bbs/DORINFO1.DEF",
         dos(dorInfo),
         {DorInfo, 1, "ZED SMITH", Emulation::Ansi, 45 * 60, {}, {}, {}}},
        {"DorInfoAliasLineNodeFromName",
         "dorinfo4.def",
         dos([] {
             auto l = with(dorInfo, 10, "0");
             l.emplace_back("Zed Zero");
             return l;
         }()),
         {DorInfo, 4, "Zed Zero", Emulation::Ascii, 45 * 60, {}, {}, {}}},
        {"DorInfoNodeTenAndOn",
         "DORINFOA.DEF",
         dos(firstLines(dorInfo, 12)),
         {DorInfo, 10, "ZED SMITH", Emulation::Ansi, 45 * 60, {}, {}, {}}},

        // Every line end boards and editors write, with a CR inside a field
        // where it is no line end: nothing after it moves.
        {"Door32LfCr",
         "DOOR32.SYS",
         endedWith(door32, "\n\r"),
         {Door32, 3, "Zed Zero", Emulation::Ansi, 120, CommType::Telnet, 412, {}}},
        {"Door32CrOnly",
         "DOOR32.SYS",
         endedWith(door32, "\r"),
         {Door32, 3, "Zed Zero", Emulation::Ansi, 120, CommType::Telnet, 412, {}}},
        {"Door32CrInTheAlias",
         "DOOR32.SYS",
         dos(with(door32, 7, "Zed\rZero")),
         {Door32,
          3,
          "ZedZero",
          Emulation::Ansi,
          120,
          CommType::Telnet,
          412,
          {"DOOR32.SYS line 7: control characters left out of the name"}}},
        {"Door32LfCrWithACrInTheAlias",
         "DOOR32.SYS",
         endedWith(with(door32, 7, "Ze\rd"), "\n\r"),
         {Door32,
          3,
          "Zed",
          Emulation::Ansi,
          120,
          CommType::Telnet,
          412,
          {"DOOR32.SYS line 7: control characters left out of the name"}}},
        {"DoorSysLfCr",
         "DOOR.SYS",
         endedWith(doorSys52, "\n\r"),
         {DoorSys, 2, "Zed Zero", Emulation::Ansi, 2700, {}, {}, {}}},
        // The handle of a caller on standard input and output: no fault.
        {"Door32StdioHandle",
         "DOOR32.SYS",
         dos(with(door32, 2, "-1")),
         {Door32, 3, "Zed Zero", Emulation::Ansi, 120, CommType::Telnet, {}, {}, true}},
        {"Door32ZeroHandle",
         "DOOR32.SYS",
         dos(with(with(door32, 1, "0"), 2, "0")),
         {Door32, 3, "Zed Zero", Emulation::Ansi, 120, CommType::Local, {}, {}, true}},
        // The first word of the name on both name lines is one name.
        {"DorInfoDoubledName",
         "DORINFO1.DEF",
         dos(with(with(dorInfo, 7, "vxsysop"), 8, "vxsysop")),
         {DorInfo, 1, "vxsysop", Emulation::Ansi, 45 * 60, {}, {}, {}}},
        // No node in the file or its name: none, never a number made up.
        {"DorInfoWithoutNode",
         "DORINFO.DEF",
         dos(dorInfo),
         {DorInfo, {}, "ZED SMITH", Emulation::Ansi, 45 * 60, {}, {}, {}}},
        {"Door32BadNode",
         "DOOR32.SYS",
         dos(with(door32, 11, "n/a")),
         {Door32,
          {},
          "Zed Zero",
          Emulation::Ansi,
          120,
          CommType::Telnet,
          412,
          {"DOOR32.SYS line 11: the node 'n/a' is not a number"}}},

        // Bad files: each field that cannot be read keeps its default.
        {"Truncated",
         "DOOR32.SYS",
         dos(firstLines(door32, 6)),
         {Door32,
          {},
          "Zed Smith",
          Emulation::Ansi,
          {},
          CommType::Telnet,
          412,
          {"DOOR32.SYS: truncated, 6 lines of 11; the fields after line 6 keep their defaults"}}},
        {"CutInTheMiddleOfALine",
         "DOOR.SYS",
         dos(firstLines(doorSys52, 19)).substr(0, 90),
         {DoorSys, 2, "ZED SMITH", Emulation::Ansi, {}, {}, {}, {"DOOR.SYS: truncated, "}}},
        {"Empty",
         "DOOR32.SYS",
         "",
         {Door32, {}, "", Emulation::Ansi, {}, {}, {}, {"DOOR32.SYS: empty; every field keeps"}}},
        {"Cp437Name",
         "DOOR32.SYS",
         dos(with(door32, 7, "Zo\x89 \xdb")),
         {Door32, 3, "Zo\u00eb \u2588", Emulation::Ansi, 120, CommType::Telnet, 412, {}}},
        {"Utf8Name",
         "DOOR32.SYS",
         dos(with(door32, 7, "Zo\u00eb")),
         {Door32, 3, "Zo\u00eb", Emulation::Ansi, 120, CommType::Telnet, 412, {}}},
        // Only ever text in a record, never a path: kept as it is.
        {"NameWithAPath",
         "DOOR32.SYS",
         dos(with(door32, 7, "../../etc/passwd")),
         {Door32, 3, "../../etc/passwd", Emulation::Ansi, 120, CommType::Telnet, 412, {}}},
        {"NameWithEscapes",
         "DOOR32.SYS",
         dos(with(door32, 7, "Zed\x1b[2J\x07")),
         {Door32,
          3,
          "Zed[2J",
          Emulation::Ansi,
          120,
          CommType::Telnet,
          412,
          {"DOOR32.SYS line 7: control characters left out of the name 'Zed\\x1b[2J\\x07'"}}},
        {"LongName",
         "DOOR32.SYS",
         dos(with(door32, 7, std::string(100, 'z'))),
         {Door32,
          3,
          std::string(MaxAliasLength, 'z'),
          Emulation::Ansi,
          120,
          CommType::Telnet,
          412,
          {"DOOR32.SYS line 7: the name is cut to 64 characters"}}},
        {"BadNumbers",
         "DOOR32.SYS",
         dos(with(with(with(with(door32, 9, "2 hours"), 11, "-1"), 1, "9"), 10, "\xff")),
         {Door32,
          {},
          "Zed Zero",
          Emulation::Ansi,
          {},
          {},
          412,
          {"DOOR32.SYS line 1: the comm type '9' is not a number",
           "DOOR32.SYS line 9: the time left '2 hours' is not a number",
           "DOOR32.SYS line 10: the emulation '\\xff' is not a number",
           "DOOR32.SYS line 11: the node '-1' is not a number"}}},
        {"TimeBeyondAWeek",
         "DORINFO1.DEF",
         dos(with(dorInfo, 12, "99999999999")),
         {DorInfo,
          1,
          "ZED SMITH",
          Emulation::Ansi,
          {},
          {},
          {},
          {"DORINFO.DEF line 12: the time left"}}},
        {"UnknownGraphicsMode",
         "DOOR.SYS",
         dos(with(firstLines(doorSys52, 31), 20, "XX")),
         {DoorSys,
          2,
          "ZED SMITH",
          Emulation::Ansi,
          2700,
          {},
          {},
          {"DOOR.SYS line 20: the graphics mode 'XX' is not GR, RIP, NG or 7E"}}},
        {"Huge",
         "DOOR32.SYS",
         dos(door32) + std::string(MaxDropFileSize, 'x'),
         {{}, {}, "", Emulation::Ansi, {}, {}, {}, {"DOOR32.SYS: larger than 64 KiB, not read"}}},
        {"UnknownName",
         "/bbs/CHAIN.TXT",
         dos(door32),
         {{}, {}, "", Emulation::Ansi, {}, {}, {}, {"drop file '/bbs/CHAIN.TXT': not DOOR32.SYS"}}},
    };
}

class DropFiles : public testing::TestWithParam<Case> {};

TEST_P(DropFiles, GiveTheFieldsOrTheDefaultsAndSaySo) {
    const Case& c = GetParam();
    const DropReading got = parseDropFile(c.path, c.bytes);
    const Expected& e = c.expected;
    EXPECT_EQ(got.info.format, e.format);
    EXPECT_EQ(got.info.node, e.node);
    EXPECT_EQ(got.info.alias, e.alias);
    EXPECT_EQ(got.info.emulation, e.emulation);
    EXPECT_EQ(got.info.secondsLeft, e.secondsLeft);
    EXPECT_EQ(got.info.commType, e.commType);
    EXPECT_EQ(got.info.commHandle, e.commHandle);
    EXPECT_EQ(got.info.commStdio, e.commStdio);
    ASSERT_EQ(got.problems.size(), e.problems.size()) << testing::PrintToString(got.problems);
    for (std::size_t i = 0; i < e.problems.size(); ++i) {
        EXPECT_TRUE(got.problems[i].starts_with(e.problems[i])) << got.problems[i];
    }
    // A log line is one line of text.
    for (const auto& problem : got.problems) {
        for (const char ch : problem) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DropFiles, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's line speed, which sets whether frames are paced to a slow
// line: each format's line, and what is no rate.
TEST(DropFileBaud, ComesFromEachFormatsLine) {
    struct BaudCase {
        const char* path;
        std::vector<std::string> lines;
        std::optional<std::uint32_t> baud;
        const char* problem;  // what the log says; empty for nothing
    };
    const std::vector<BaudCase> table = {
        {"DOOR32.SYS", door32, 38400, ""},
        {"DOOR32.SYS", with(door32, 3, "2400"), 2400, ""},
        {"DOOR32.SYS", with(door32, 3, "0"), 0, ""},
        {"DOOR.SYS", with(firstLines(doorSys52, 31), 2, "9600"), 9600, ""},
        {"DORINFO1.DEF", dorInfo, 0, ""},
        {"DORINFO1.DEF", with(dorInfo, 5, "2400 BAUD,N,8,1"), 2400, ""},
        {"DORINFO1.DEF", with(dorInfo, 5, "19200,N,8,1"), 19200, ""},
        {"DOOR32.SYS", with(door32, 3, "fast"), {}, "DOOR32.SYS line 3: the baud rate 'fast'"},
        {"DOOR32.SYS", with(door32, 3, "2400x"), {}, "DOOR32.SYS line 3: the baud rate"},
        {"DOOR32.SYS", with(door32, 3, "-2400"), {}, "DOOR32.SYS line 3: the baud rate"},
        {"DOOR.SYS", with(firstLines(doorSys52, 31), 2, "99999999999"), {}, "DOOR.SYS line 2:"},
        {"DOOR32.SYS", firstLines(door32, 2), {}, "DOOR32.SYS: truncated"},
    };
    for (const BaudCase& c : table) {
        const DropReading got = parseDropFile(c.path, dos(c.lines));
        EXPECT_EQ(got.info.baud, c.baud) << c.path << " " << testing::PrintToString(c.lines);
        if (*c.problem == '\0') {
            EXPECT_TRUE(got.problems.empty()) << testing::PrintToString(got.problems);
        } else {
            ASSERT_EQ(got.problems.size(), 1U) << testing::PrintToString(got.problems);
            EXPECT_TRUE(got.problems[0].starts_with(c.problem)) << got.problems[0];
        }
    }
}

TEST(DropFileNames, TellTheFormat) {
    using enum DropFormat;
    const std::vector<std::pair<std::string, std::optional<DropFormat>>> names = {
        {"DOOR32.SYS", Door32},
        {"/a/b/door32.sys", Door32},
        {"C:\\BBS\\DOOR.SYS", DoorSys},
        {"Door.Sys", DoorSys},
        {"DORINFO.DEF", DorInfo},
        {"dorinfo9.def", DorInfo},
        {"DORINFOZ.DEF", DorInfo},
        {"DORINFO12.DEF", {}},
        {"DOOR32.SYS/", {}},
        {"CHAIN.TXT", {}},
        {"", {}},
        {"xDOOR.SYS", {}},
    };
    for (const auto& [name, format] : names) EXPECT_EQ(dropFormatOf(name), format) << name;
}

TEST(DropFileReading, MissingTooLargeOrNoFileGivesTheDefaults) {
    // A directory of its own, on every platform the reader is built for;
    // relative, so that its name is short enough to show whole in a problem.
    const std::filesystem::path where = "vx-drop-" + std::to_string(std::random_device{}());
    ASSERT_TRUE(std::filesystem::create_directory(where));
    const std::string directory = where.generic_string();
    const std::string missing = std::string(directory) + "/DOOR32.SYS";
    const DropReading none = readDropFile(missing);
    EXPECT_FALSE(none.info.format);
    ASSERT_EQ(none.problems.size(), 1u);
    EXPECT_EQ(none.problems[0], "drop file '" + missing + "': cannot be opened");

    const std::string huge = std::string(directory) + "/DOOR.SYS";
    std::ofstream(huge, std::ios::binary) << dos(doorSys52) << std::string(1 << 20, 'x');
    const DropReading big = readDropFile(huge);
    EXPECT_FALSE(big.info.node);
    ASSERT_EQ(big.problems.size(), 1u);
    EXPECT_EQ(big.problems[0], "DOOR.SYS: larger than 64 KiB, not read");

    const std::string good = std::string(directory) + "/dorinfo2.def";
    std::ofstream(good, std::ios::binary) << dos(dorInfo);
    const DropReading read = readDropFile(good);
    EXPECT_EQ(read.info.node, 2u);
    EXPECT_TRUE(read.problems.empty());

    // A directory by the name: no file, refused without a read.
    const std::string folder = std::string(directory) + "/DOOR32.SYS";
    std::filesystem::create_directory(folder);
    const DropReading notFile = readDropFile(folder);
    ASSERT_EQ(notFile.problems.size(), 1u);
    EXPECT_EQ(notFile.problems[0], "drop file '" + folder + "': is not a regular file");
    std::filesystem::remove_all(where);
}

}  // namespace
}  // namespace vx::door
