// The POSIX file replacement, both ways of staging the new content:
// permissions kept, links replaced, refusals checked as an ordinary user, a
// disk that fills up, a rewrite in place, a kill during the write.
#include "platform/posix/replace_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/failure.hpp"
#include "forms/replace_file.hpp"
#include "unit/support/scratch_directory.hpp"

namespace vx::forms {
namespace {

namespace fs = std::filesystem;
using console::RuntimeFailure;

class ReplacingFile : public testing::ScratchDirectory {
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

// ---- replacing ------------------------------------------------------------

// Every guarantee holds for both ways of staging the new content.
class Replacing : public ReplacingFile, public ::testing::WithParamInterface<posix::Staging> {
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

TEST_F(ReplacingFile, KillDuringWriteLeavesNoTemporary) {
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
