// The POSIX file replacement: permissions kept, links replaced, refusals
// checked as an ordinary user, a disk that fills up.
#include "forms/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "console/failure.hpp"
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

TEST_F(ReplacingFile, LongerOldFileIsReplacedWhole) {
    put("f", std::string(5000, 'x'));
    replaceFile("f", "new\r\n");
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(ReplacingFile, ReplacedFileKeepsItsPermissions) {
    put("f", "old");
    fs::permissions("f", fs::perms(0640));
    replaceFile("f", "new");
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0640));
}

TEST_F(ReplacingFile, NewFileHasPlainPermissions) {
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
ssize_t writesNothing(int, const void*, std::size_t) {
    return 0;
}

TEST_F(ReplacingFile, FailedWriteLeavesOldFileAndNoTemporary) {
    for (const WriteBytes writer : {&fullAfterSome, &writesNothing}) {
        put("f", "old content\r\n");
        EXPECT_THROW(replaceFile("f", std::string(100, 'n'), writer), RuntimeFailure);
        EXPECT_EQ(read("f"), "old content\r\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
    EXPECT_THROW(replaceFile("g", "new", &fullAfterSome), RuntimeFailure);
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(ReplacingFile, SymlinkIsReplacedNotFollowed) {
    put("target", "keep me");
    fs::create_symlink("target", "f");
    replaceFile("f", "new");
    EXPECT_FALSE(fs::is_symlink("f"));
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(read("target"), "keep me");
}

TEST_F(ReplacingFile, ReadOnlyFileIsRefused) {
    put("f", "old");
    fs::permissions("f", fs::perms::owner_read);
    // The directory stays writable for the ordinary user: only the file says no.
    fs::permissions(".", fs::perms::all);
    asOrdinaryUser([] { EXPECT_THROW(replaceFile("f", "new"), RuntimeFailure); });
    EXPECT_EQ(read("f"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(ReplacingFile, ReadOnlyDirectoryIsRefused) {
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    asOrdinaryUser([] { EXPECT_THROW(replaceFile("f", "new"), RuntimeFailure); });
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace vx::forms
