// The POSIX file store, both ways of staging the new content: permissions
// kept, links replaced, refusals checked as an ordinary user, a disk that
// fills up, a rewrite in place that fails and puts the old bytes back, a kill
// during the write.
#include "platform/posix/replace_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/replace_file.hpp"
#include "unit/support/scratch_directory.hpp"

namespace vx::posix {
namespace {

namespace fs = std::filesystem;
using forms::Replacement;

// A refusal, with its reason in words.
::testing::AssertionResult refused(const Replacement& result) {
    if (result.written) return ::testing::AssertionFailure() << "it was written";
    if (result.reason.empty()) return ::testing::AssertionFailure() << "refused with no reason";
    return ::testing::AssertionSuccess() << result.reason;
}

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
        inChild(check, true);
    }

    // Runs `check` in a child process, as nobody when `dropRoot` and we are
    // root, so that what it changes about its process stays there.
    template <typename Check>
    void inChild(Check check, bool dropRoot) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t nobody = 65534;
            if (dropRoot && ::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(2);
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
class Replacing : public ReplacingFile, public ::testing::WithParamInterface<Staging> {
  protected:
    Replacement replace(const std::string& name, std::string_view content,
                        WriteBytes write = nullptr) {
        return CurrentDirectory(GetParam(), write).replaceFile(name, content);
    }
    // Where a test expects it to go through.
    void replaceWell(const std::string& name, std::string_view content) {
        const Replacement result = replace(name, content);
        EXPECT_TRUE(result.written) << result.reason;
    }
};

INSTANTIATE_TEST_SUITE_P(Staging, Replacing, ::testing::Values(Staging::Unnamed, Staging::Named),
                         [](const auto& info) {
                             return info.param == Staging::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(Replacing, LongerOldFileIsReplacedWhole) {
    put("f", std::string(5000, 'x'));
    replaceWell("f", "new\r\n");
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_P(Replacing, ReplacedFileKeepsItsPermissions) {
    put("f", "old");
    fs::permissions("f", fs::perms(0640));
    replaceWell("f", "new");
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0640));
}

TEST_P(Replacing, NewFileHasPlainPermissions) {
    const mode_t previous = ::umask(022);
    replaceWell("f", "x");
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
        EXPECT_TRUE(refused(replace("f", std::string(100, 'n'), writer)));
        EXPECT_EQ(read("f"), "old content\r\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
    EXPECT_TRUE(refused(replace("g", "new", &fullAfterSome)));
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_P(Replacing, SymlinkIsReplacedNotFollowed) {
    put("target", "keep me");
    fs::create_symlink("target", "f");
    replaceWell("f", "new");
    EXPECT_FALSE(fs::is_symlink("f"));
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(read("target"), "keep me");
}

TEST_P(Replacing, ReadOnlyFileIsRefused) {
    put("f", "old");
    fs::permissions("f", fs::perms::owner_read);
    // The directory stays writable for the ordinary user: only the file says no.
    fs::permissions(".", fs::perms::all);
    asOrdinaryUser([this] { EXPECT_TRUE(refused(replace("f", "new"))); });
    EXPECT_EQ(read("f"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// The ordinary user may enter the directory and read it, but not add to it.
constexpr fs::perms ReadOnlyDirectory = fs::perms(0555);

TEST_P(Replacing, NewFileInReadOnlyDirectoryIsRefused) {
    fs::permissions(".", ReadOnlyDirectory);
    asOrdinaryUser([this] { EXPECT_TRUE(refused(replace("f", "new"))); });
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
        asOrdinaryUser([this] { replaceWell("f", "new\r\n"); });
        EXPECT_EQ(read("f"), "new\r\n");
        EXPECT_EQ(fs::status("f").permissions(), fs::perms(0666));
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
}

// In place, the old bytes are read first so that a failure can put them
// back; a file we may write but not read is refused rather than risked.
TEST_P(Replacing, WriteOnlyFileWhereNoNewNameIsTakenIsRefused) {
    put("f", "old");
    fs::permissions("f", fs::perms(0222));
    fs::permissions(".", ReadOnlyDirectory);
    asOrdinaryUser([this] { EXPECT_TRUE(refused(replace("f", "new"))); });
    fs::permissions("f", fs::perms(0644));
    EXPECT_EQ(read("f"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// In place, a failed write puts the old bytes back: whether the new content
// is shorter or longer than the old, and wherever the write stopped.
TEST_P(Replacing, FailedWriteInPlacePutsTheOldBytesBack) {
    for (const std::size_t newSize : {100U, 5000U}) {
        for (const WriteBytes writer : {&fullAfterSome, &writesNothing}) {
            SCOPED_TRACE(newSize);
            fs::permissions(".", fs::perms::owner_all);
            const std::string old = std::string(300, 'o') + "\r\n";
            put("f", old);
            fs::permissions("f", fs::perms(0666));
            fs::permissions(".", ReadOnlyDirectory);
            asOrdinaryUser([&] {
                const Replacement result = replace("f", std::string(newSize, 'n'), writer);
                EXPECT_TRUE(refused(result));
                EXPECT_NE(result.reason.find("old content is kept"), std::string::npos)
                    << result.reason;
            });
            EXPECT_EQ(read("f"), old);
            EXPECT_EQ(entries(), std::vector<std::string>{"f"});
        }
    }
}

// Without a right to the directory, a symbolic link cannot be replaced, and
// it is not followed either.
TEST_P(Replacing, SymlinkInReadOnlyDirectoryIsRefused) {
    put("target", "keep me");
    fs::permissions("target", fs::perms(0666));
    fs::create_symlink("target", "f");
    fs::permissions(".", ReadOnlyDirectory);
    asOrdinaryUser([this] { EXPECT_TRUE(refused(replace("f", "new"))); });
    EXPECT_EQ(read("target"), "keep me");
    EXPECT_TRUE(fs::is_symlink("f"));
}

// ---- real limits: a full file system, a file-size limit -------------------

enum class Limit { FullDisk, FileSize };

struct LimitCase {
    const char* name;
    Limit limit;
    Staging staging;
    bool readOnlyDirectory;  // so the file is rewritten in place
};
void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

// The old file fits in the file system's first page; the new one needs more
// than the disk or the limit allows, as an application file would on a disk
// with a few hundred bytes left.
const std::string OldContent = std::string(300, 'o') + "\r\n";
const std::string NewContent(8000, 'n');
constexpr rlim_t FileSizeLimit = 500;

class AtALimit : public ReplacingFile, public ::testing::WithParamInterface<LimitCase> {
  protected:
    void SetUp() override {
        ReplacingFile::SetUp();
        if (GetParam().limit != Limit::FullDisk) return;
        // A file system of our own that can be filled up: 16 pages.
        fs::create_directory("small");
        if (::mount("vx-test", "small", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) {
            const int error = errno;
            GTEST_SKIP() << "AtALimit." << GetParam().name
                         << " needs a small tmpfs of its own, and mount says: "
                         << std::strerror(error) << " (run the tests as root)";
        }
        mounted_ = true;
        fs::current_path("small");
    }
    void TearDown() override {
        if (mounted_) {
            fs::current_path(dir_);
            ::umount2("small", MNT_DETACH);
        }
        ReplacingFile::TearDown();
    }

    // Takes every byte the file system has left.
    static void fillUp() {
        const int fd = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
    }

  private:
    bool mounted_ = false;
};

TEST_P(AtALimit, FailedReplacementLeavesTheOldFileWhole) {
    const LimitCase& c = GetParam();
    put("f", OldContent);
    fs::permissions("f", fs::perms(0666));
    std::vector<std::string> expected{"f"};
    if (c.limit == Limit::FullDisk) {
        fillUp();
        expected.emplace_back("filler");
    }
    if (c.readOnlyDirectory) fs::permissions(".", ReadOnlyDirectory);
    inChild(
        [&c] {
            if (c.limit == Limit::FileSize) {
                // SIGXFSZ at its default, which ends the process: the store
                // must keep it from ending the run before the error line.
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{FileSizeLimit, FileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            }
            const Replacement result = CurrentDirectory(c.staging).replaceFile("f", NewContent);
            EXPECT_TRUE(refused(result));
            const std::string_view cause =
                c.limit == Limit::FullDisk ? std::strerror(ENOSPC) : std::strerror(EFBIG);
            EXPECT_NE(result.reason.find(cause), std::string::npos) << result.reason;
        },
        c.readOnlyDirectory);
    EXPECT_EQ(read("f"), OldContent);
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(0666));
    EXPECT_EQ(entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtALimit,
    ::testing::Values(LimitCase{"FullDiskUnnamed", Limit::FullDisk, Staging::Unnamed, false},
                      LimitCase{"FullDiskNamed", Limit::FullDisk, Staging::Named, false},
                      LimitCase{"FullDiskInPlace", Limit::FullDisk, Staging::Unnamed, true},
                      LimitCase{"FileSizeUnnamed", Limit::FileSize, Staging::Unnamed, false},
                      LimitCase{"FileSizeNamed", Limit::FileSize, Staging::Named, false},
                      LimitCase{"FileSizeInPlace", Limit::FileSize, Staging::Unnamed, true}),
    [](const auto& info) { return std::string(info.param.name); });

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
            CurrentDirectory(Staging::Unnamed, &killedMidWrite)
                .replaceFile(name, std::string(4096, 'n'));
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
}  // namespace vx::posix
