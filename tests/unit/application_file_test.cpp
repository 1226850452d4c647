#include "forms/application_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "forms/replace_file.hpp"
#include "support/scratch_directory.hpp"

namespace vx::forms {
namespace {

namespace fs = std::filesystem;
using namespace console::cp437::literals;
using console::RuntimeFailure;

class InScratchDirectory : public testing::ScratchDirectory {
protected:
    // Root may write any file, so a refusal is checked as an ordinary user:
    // in a child that gives up root for nobody, when the tests run as root.
    template <typename Check>
    void asOrdinaryUser(Check check) {
        if (::geteuid() != 0) {
            check();
            return;
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
            check();
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
};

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
        {"  . essay line2. ", "caf" "\x82" " nights, ansi till dawn"},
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
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class FileOfEachKind : public InScratchDirectory, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FileOfEachKind, HoldsHeaderTitleAndLabelledAnswers) {
    const KindCase& c = GetParam();
    writeApplicationFile(c.kind, answersOf(c.body));
    EXPECT_EQ(entries(), std::vector<std::string>{"zb-vxri.app"});
    EXPECT_EQ(read("zb-vxri.app"), expectedFile(c.title, c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileOfEachKind,
    ::testing::Values(
        KindCase{"Artist", ApplicationKind::Artist, "artist application...",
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
    } cases[] = {{ApplicationKind::Artist, 25, 1113}, {ApplicationKind::Site, 19, 999}, {ApplicationKind::Mod, 18, 980}};
    for (const auto& c : cases) {
        std::vector<std::string> answers(c.answers);
        answers[2] = "()-";
        writeApplicationFile(c.kind, answers);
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
        {"\x81\x94", console::Encoding::Cp437, "\x81\x94-vxri.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> answers(18);
        answers[1] = c.abbreviation;
        writeApplicationFile(ApplicationKind::Mod, answers, c.encoding);
        EXPECT_TRUE(fs::is_regular_file(c.name));
        EXPECT_NE(read(c.name).find("  ......... abb. " + c.abbreviation + "\r\n"), std::string::npos);
    }
}

// A slash would point the name elsewhere, a NUL would cut it short.
TEST_F(InScratchDirectory, RefusesAbbreviationsThatLeaveTheDirectory) {
    fs::create_directory("a");
    for (const std::string& abbreviation : std::vector<std::string>{"/", "a/", "./", std::string("a\0", 2), std::string(1, '\0')}) {
        std::vector<std::string> answers(19);
        answers[1] = abbreviation;
        EXPECT_THROW(writeApplicationFile(ApplicationKind::Site, answers), RuntimeFailure);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a"});
    EXPECT_TRUE(fs::is_empty("a"));
}

TEST_F(InScratchDirectory, WrongNumberOfAnswersIsRefused) {
    std::vector<std::string> answers(18, "x");
    EXPECT_THROW(writeApplicationFile(ApplicationKind::Artist, answers), RuntimeFailure);
    EXPECT_TRUE(entries().empty());
}

TEST_F(InScratchDirectory, DirectoryOfThatNameIsAFailure) {
    fs::create_directory("zb-vxri.app");
    std::vector<std::string> answers(18);
    answers[1] = "zb";
    EXPECT_THROW(writeApplicationFile(ApplicationKind::Mod, answers), RuntimeFailure);
    EXPECT_TRUE(fs::is_directory("zb-vxri.app"));
    EXPECT_EQ(entries(), std::vector<std::string>{"zb-vxri.app"});
}

// ---- replacing ------------------------------------------------------------

TEST_F(InScratchDirectory, LongerOldFileIsReplacedWhole) {
    put("f", std::string(5000, 'x'));
    replaceFile("f", "new\r\n");
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(InScratchDirectory, ReplacedFileKeepsItsPermissions) {
    put("f", "old");
    fs::permissions("f", fs::perms(0640));
    replaceFile("f", "new");
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0640));
}

TEST_F(InScratchDirectory, NewFileHasPlainPermissions) {
    const mode_t previous = ::umask(022);
    replaceFile("f", "x");
    ::umask(previous);
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0644));
}

// A disk that fills up after `allowed` bytes.
ssize_t fullAfterSome(int fd, const void* bytes, std::size_t count) {
    static constexpr std::size_t allowed = 7;
    if (count > allowed) return ::write(fd, bytes, allowed);
    errno = ENOSPC;
    return -1;
}
ssize_t writesNothing(int, const void*, std::size_t) { return 0; }

TEST_F(InScratchDirectory, FailedWriteLeavesOldFileAndNoTemporary) {
    for (const WriteBytes writer : {&fullAfterSome, &writesNothing}) {
        put("f", "old content\r\n");
        EXPECT_THROW(replaceFile("f", std::string(100, 'n'), writer), RuntimeFailure);
        EXPECT_EQ(read("f"), "old content\r\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
    EXPECT_THROW(replaceFile("g", "new", &fullAfterSome), RuntimeFailure);
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(InScratchDirectory, SymlinkIsReplacedNotFollowed) {
    put("target", "keep me");
    fs::create_symlink("target", "f");
    replaceFile("f", "new");
    EXPECT_FALSE(fs::is_symlink("f"));
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(read("target"), "keep me");
}

TEST_F(InScratchDirectory, ReadOnlyFileIsRefused) {
    put("f", "old");
    fs::permissions("f", fs::perms::owner_read);
    // The directory stays writable for the ordinary user: only the file says no.
    fs::permissions(".", fs::perms::all);
    asOrdinaryUser([] { EXPECT_THROW(replaceFile("f", "new"), RuntimeFailure); });
    EXPECT_EQ(read("f"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(InScratchDirectory, ReadOnlyDirectoryIsRefused) {
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    asOrdinaryUser([] { EXPECT_THROW(replaceFile("f", "new"), RuntimeFailure); });
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace vx::forms
