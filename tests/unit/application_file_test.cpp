#include "forms/application_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "forms/replace_file.hpp"
#include "platform/posix/replace_file.hpp"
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
    writeApplicationFile(c.kind, answersOf(c.body));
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
                                      essay())}));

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
        EXPECT_NE(read(c.name).find("  ......... abb. " + c.abbreviation + "\r\n"),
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

// Every guarantee holds for both ways of staging the new content.
class Replacing : public InScratchDirectory, public ::testing::WithParamInterface<posix::Staging> {
  protected:
    void replace(const std::string& name, std::string_view content, WriteBytes write = nullptr) {
        posix::replaceFile(name, content, write, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Staging, Replacing,
                         ::testing::Values(posix::Staging::Unnamed, posix::Staging::Named),
                         [](const auto& info) {
                             return info.param == posix::Staging::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(Replacing, LongerOldFileIsReplacedWhole) {
    put("f", std::string(5000, 'x'));
    replace("f", "new\r\n");
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_P(Replacing, ReplacedFileKeepsItsPermissions) {
    put("f", "old");
    fs::permissions("f", fs::perms(0640));
    replace("f", "new");
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0640));
}

TEST_P(Replacing, NewFileHasPlainPermissions) {
    const mode_t previous = ::umask(022);
    replace("f", "x");
    ::umask(previous);
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0644));
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// A disk that fills up after `allowed` bytes.
ssize_t fullAfterSome(int fd, const void* bytes, std::size_t count) {
    static constexpr std::size_t allowed = 7;
    if (count > allowed) return ::write(fd, bytes, allowed);
    errno = ENOSPC;
    return -1;
}
ssize_t writesNothing(int, const void*, std::size_t) {
    return 0;
}

TEST_P(Replacing, FailedWriteLeavesOldFileAndNoTemporary) {
    for (const WriteBytes writer : {&fullAfterSome, &writesNothing}) {
        put("f", "old content\r\n");
        EXPECT_THROW(replace("f", std::string(100, 'n'), writer), RuntimeFailure);
        EXPECT_EQ(read("f"), "old content\r\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
    EXPECT_THROW(replace("g", "new", &fullAfterSome), RuntimeFailure);
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_P(Replacing, SymlinkIsReplacedNotFollowed) {
    put("target", "keep me");
    fs::create_symlink("target", "f");
    replace("f", "new");
    EXPECT_FALSE(fs::is_symlink("f"));
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(read("target"), "keep me");
}

TEST_P(Replacing, ReadOnlyFileIsRefused) {
    put("f", "old");
    fs::permissions("f", fs::perms::owner_read);
    // The directory stays writable for the ordinary user: only the file says no.
    fs::permissions(".", fs::perms::all);
    asOrdinaryUser([this] { EXPECT_THROW(replace("f", "new"), RuntimeFailure); });
    EXPECT_EQ(read("f"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// The ordinary user may enter the directory and read it, but not add to it.
constexpr fs::perms ReadOnlyDirectory = fs::perms(0555);

TEST_P(Replacing, NewFileInReadOnlyDirectoryIsRefused) {
    fs::permissions(".", ReadOnlyDirectory);
    asOrdinaryUser([this] { EXPECT_THROW(replace("f", "new"), RuntimeFailure); });
    EXPECT_TRUE(entries().empty());
}

// A file the user may write, where the directory takes no new name (read-only,
// or sticky with the file someone else's): rewritten in place, as a plain
// rewrite would be, keeping its permissions.
TEST_P(Replacing, WritableFileWhereNoNewNameIsTakenIsRewrittenInPlace) {
    for (const fs::perms directory : {ReadOnlyDirectory, fs::perms(01777)}) {
        SCOPED_TRACE(static_cast<int>(directory));
        fs::permissions(".", fs::perms::owner_all);
        put("f", std::string(300, 'o'));
        fs::permissions("f", fs::perms(0666));
        fs::permissions(".", directory);
        asOrdinaryUser([this] { replace("f", "new\r\n"); });
        EXPECT_EQ(read("f"), "new\r\n");
        EXPECT_EQ(fs::status("f").permissions(), fs::perms(0666));
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
}

// In place nothing can be atomic: a failed write leaves what was written by
// then, and says so.
TEST_P(Replacing, FailedWriteInPlaceIsReportedAndLeavesNothingElse) {
    const std::string content(100, 'n');
    put("f", std::string(300, 'o'));
    fs::permissions("f", fs::perms(0666));
    fs::permissions(".", ReadOnlyDirectory);
    asOrdinaryUser([&] { EXPECT_THROW(replace("f", content, &fullAfterSome), RuntimeFailure); });
    if (::geteuid() == 0) {
        const std::string left = read("f");
        EXPECT_LT(left.size(), content.size());
        EXPECT_EQ(left, content.substr(0, left.size()));
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// Without a right to the directory, a symbolic link cannot be replaced, and
// it is not followed either.
TEST_P(Replacing, SymlinkInReadOnlyDirectoryIsRefused) {
    put("target", "keep me");
    fs::permissions("target", fs::perms(0666));
    fs::create_symlink("target", "f");
    fs::permissions(".", ReadOnlyDirectory);
    asOrdinaryUser([this] { EXPECT_THROW(replace("f", "new"), RuntimeFailure); });
    EXPECT_EQ(read("target"), "keep me");
    EXPECT_TRUE(fs::is_symlink("f"));
}

// A process killed while it writes the content leaves no temporary file: the
// unnamed file has no name to leave behind until it is complete.
ssize_t killedMidWrite(int fd, const void* bytes, std::size_t count) {
    if (::write(fd, bytes, count / 2) < 0) ::_exit(3);
    ::raise(SIGKILL);
    return -1;
}

bool unnamedFilesHere() {
    const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST_F(InScratchDirectory, KillDuringWriteLeavesNoTemporary) {
    if (!unnamedFilesHere()) GTEST_SKIP() << "no O_TMPFILE on this file system";
    put("f", "old content\r\n");
    for (const char* name : {"f", "g"}) {
        SCOPED_TRACE(name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            posix::replaceFile(name, std::string(4096, 'n'), &killedMidWrite,
                               posix::Staging::Unnamed);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(read("f"), "old content\r\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
}

}  // namespace
}  // namespace vx::forms
