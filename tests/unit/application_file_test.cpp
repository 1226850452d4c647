#include "forms/application_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "screens/form_header.hpp"
#include "support/kept_files.hpp"
#include "support/platform_files.hpp"
#include "support/scratch_directory.hpp"

namespace vx::forms {
namespace {

namespace fs = std::filesystem;
using namespace console::cp437::literals;
using console::RuntimeFailure;
using screens::FormHeader;

// The core's file, written through the platform's own store.
class InScratchDirectory : public testing::ScratchDirectory {
  protected:
    testing::PlatformFiles files;
};

// A name as the program spells it (UTF-8), as the file system wants it.
fs::path utf8Path(const std::string& name) {
    return {std::u8string(name.begin(), name.end())};
}

std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) out += text + "\r\n";
    return out;
}

// The eight header lines of a file, its title padded to 78 characters.
std::vector<std::string> headerLines(std::string_view title) {
    std::vector<std::string> out(FormHeader.begin(), FormHeader.begin() + 6);
    std::string rule;
    rule += "█"_cp;
    for (int i = 0; i < 77; ++i) rule += "▀"_cp;
    out.push_back(rule);
    std::string titleLine;
    titleLine += "▓"_cp;
    titleLine += std::string(24, ' ') + std::string(title);
    titleLine += std::string(78 - titleLine.size(), ' ');
    out.push_back(titleLine);
    return out;
}

struct Line {
    std::string_view label;
    std::string answer;
};

std::vector<std::string> answersOf(const std::vector<Line>& body) {
    std::vector<std::string> out;
    out.reserve(body.size());
    for (const auto& line : body) out.push_back(line.answer);
    return out;
}

std::string expectedFile(std::string_view title, const std::vector<Line>& body) {
    std::vector<std::string> texts = headerLines(title);
    for (const auto& line : body) texts.push_back(std::string(line.label) + line.answer);
    return lines(texts);
}

std::vector<Line> sharedStart(std::string abbreviation) {
    return {
        {"▒ ...... handle. "_cp, "Zirkon"},
        {"  ......... abb. ", std::move(abbreviation)},
        {"░  voice number. "_cp, "(555)019-9387"},
        {"  ..... 1stname. ", "Ada Byron"},
        {"  ......... age. ", "17"},
        {"  ......... a/c. ", "555"},
        {"  ........ inet. ", "zirkon@vexari.example"},
        {"  . past affils. ", ""},
        {"  . current aff. ", "none yet"},
    };
}

std::vector<Line> essay() {
    return {
        {"  . essay line1. ", "i want to draw with the best"},
        {"  . essay line2. ",
         "caf"
         "\x82"
         " nights, ansi till dawn"},
        {"  . essay line3. ", ""},
        {"  . essay line4. ", "   spaces kept   "},
        {"  . essay line5. ", "thats all"},
    };
}

template <typename... Parts>
std::vector<Line> concat(Parts... parts) {
    std::vector<Line> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

struct KindCase {
    const char* name;
    ApplicationKind kind;
    std::string_view title;
    std::vector<Line> body;
};
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class FileOfEachKind : public InScratchDirectory, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FileOfEachKind, HoldsHeaderTitleAndLabelledAnswers) {
    const KindCase& c = GetParam();
    writeApplicationFile(files, c.kind, answersOf(c.body));
    EXPECT_EQ(entries(), std::vector<std::string>{"zb-vxri.app"});
    EXPECT_EQ(read("zb-vxri.app"), expectedFile(c.title, c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileOfEachKind,
    ::testing::Values(KindCase{"Artist", ApplicationKind::Artist, "artist application...",
                               concat(sharedStart("zb"),
                                      std::vector<Line>{
                                          {"   ansi/asc/vga. ", "ansi mostly"},
                                          {"  ....... years. ", "3 and a bit"},
                                          {"  .... font pic. ", "pics"},
                                          {"  ........ rate. ", "8"},
                                          {"  ..... longest. ", "412 lines"},
                                          {"  ...... charge? ", "no"},
                                          {"   board ansi 1. ", "the pit"},
                                          {"   board ansi 2. ", "northern lights bbs"},
                                          {"   board ansi 3. ", ""},
                                          {"  . fav. artist. ", "17 characters ok."},
                                          {"  .. fav. group. ", "nineteen characters"},
                                      },
                                      essay())},
                      KindCase{"Site", ApplicationKind::Site, "site application...",
                               concat(sharedStart("zb"),
                                      std::vector<Line>{
                                          {"  .. board name. ", "the pit"},
                                          {"  .. board numb. ", "+1 555 0100"},
                                          {"  .. board soft. ", "renegade"},
                                          {"  ... board nup. ", "PIT"},
                                          {"  ....board aff. ", "none"},
                                      },
                                      essay())},
                      KindCase{"Mod", ApplicationKind::Mod, "mod application...",
                               concat(sharedStart("zb"),
                                      std::vector<Line>{
                                          {"  ... what kind? ", "s3m, xm"},
                                          {"  ... what soft. ", "impulse tracker"},
                                          {"  ... years mod. ", "two"},
                                          {"  .... how many. ", "a few"},
                                      },
                                      essay())}),
    [](const auto& info) { return std::string(info.param.name); });

// Every answer empty and no phone digits: the smallest file of each kind.
TEST_F(InScratchDirectory, EmptyFormsGiveTheirSmallestFiles) {
    const struct {
        ApplicationKind kind;
        std::size_t answers;
        std::uintmax_t bytes;
    } cases[] = {{ApplicationKind::Artist, 25, 1113},
                 {ApplicationKind::Site, 19, 999},
                 {ApplicationKind::Mod, 18, 980}};
    for (const auto& c : cases) {
        std::vector<std::string> answers(c.answers);
        answers[2] = "()-";
        writeApplicationFile(files, c.kind, answers);
        const std::string file = read("-vxri.app");
        EXPECT_EQ(file.size(), c.bytes);
        EXPECT_EQ(file.substr(file.size() - 19), "  . essay line5. \r\n");
    }
}

TEST_F(InScratchDirectory, NameKeepsTheAbbreviationAsTyped) {
    const struct {
        std::string abbreviation;
        console::Encoding encoding;
        std::string name;
    } cases[] = {
        {"ab", console::Encoding::Cp437, "ab-vxri.app"},
        {"AB", console::Encoding::Cp437, "AB-vxri.app"},
        {"k", console::Encoding::Cp437, "k-vxri.app"},
        {"", console::Encoding::Cp437, "-vxri.app"},
        {"..", console::Encoding::Cp437, "..-vxri.app"},
        {"\x81\x94", console::Encoding::Utf8, "üö-vxri.app"},  // CP437 ü ö, named as read
#ifndef _WIN32
        // Windows names are Unicode: bytes that are no UTF-8 name nothing there.
        {"\x81\x94", console::Encoding::Cp437, "\x81\x94-vxri.app"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> answers(18);
        answers[1] = c.abbreviation;
        writeApplicationFile(files, ApplicationKind::Mod, answers, c.encoding);
        EXPECT_TRUE(fs::is_regular_file(utf8Path(c.name)));
        EXPECT_NE(read(utf8Path(c.name)).find("  ......... abb. " + c.abbreviation + "\r\n"),
                  std::string::npos);
    }
}

// A slash would point the name elsewhere, a NUL would cut it short.
TEST_F(InScratchDirectory, RefusesAbbreviationsThatLeaveTheDirectory) {
    fs::create_directory("a");
    for (const std::string& abbreviation :
         std::vector<std::string>{"/", "a/", "./", std::string("a\0", 2), std::string(1, '\0')}) {
        std::vector<std::string> answers(19);
        answers[1] = abbreviation;
        EXPECT_THROW(writeApplicationFile(files, ApplicationKind::Site, answers), RuntimeFailure);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a"});
    EXPECT_TRUE(fs::is_empty("a"));
}

TEST_F(InScratchDirectory, WrongNumberOfAnswersIsRefused) {
    std::vector<std::string> answers(18, "x");
    EXPECT_THROW(writeApplicationFile(files, ApplicationKind::Artist, answers), RuntimeFailure);
    EXPECT_TRUE(entries().empty());
}

// The store's answer decides: its reason is the failure's, and a refused
// file leaves the store as it was.
TEST(ApplicationFileStore, RefusalIsAFailureWithTheStoresReason) {
    testing::KeptFiles files;
    files.files["zb-vxri.app"] = "earlier";
    files.refusal = "cannot replace zb-vxri.app: held";
    std::vector<std::string> answers(18);
    answers[1] = "zb";
    try {
        writeApplicationFile(files, ApplicationKind::Mod, answers);
        ADD_FAILURE() << "a refusal went unnoticed";
    } catch (const RuntimeFailure& failure) {
        EXPECT_STREQ(failure.what(), "cannot replace zb-vxri.app: held");
    }
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{"zb-vxri.app", "earlier"}}));

    files.refusal.reset();
    writeApplicationFile(files, ApplicationKind::Mod, answers);
    EXPECT_EQ(files.read("zb-vxri.app"), applicationFileContent(ApplicationKind::Mod, answers));
}

TEST_F(InScratchDirectory, DirectoryOfThatNameIsAFailure) {
    fs::create_directory("zb-vxri.app");
    std::vector<std::string> answers(18);
    answers[1] = "zb";
    EXPECT_THROW(writeApplicationFile(files, ApplicationKind::Mod, answers), RuntimeFailure);
    EXPECT_TRUE(fs::is_directory("zb-vxri.app"));
    EXPECT_EQ(entries(), std::vector<std::string>{"zb-vxri.app"});
}

}  // namespace
}  // namespace vx::forms
