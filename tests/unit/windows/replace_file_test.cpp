// The Windows file replacement: whole or not at all, through a temporary file
// moved over the old one; read-only files, directories and names Windows
// treats specially are refused.
#include "forms/replace_file.hpp"

#include <gtest/gtest.h>
#include <windows.h>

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

class ReplacingFile : public testing::ScratchDirectory {};

TEST_F(ReplacingFile, LongerOldFileIsReplacedWhole) {
    put("f", std::string(5000, 'x'));
    replaceFile("f", "new\r\n");
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(ReplacingFile, UnicodeNameIsTheFilesName) {
    replaceFile("\xc3\xbc\xe2\x96\x93-vxri.app", "x");  // ü▓, as UTF-8
    EXPECT_TRUE(fs::is_regular_file(fs::path(L"\u00fc\u2593-vxri.app")));
}

// A disk that fills up after `allowed` bytes.
ssize_t fullAfterSome(int fd, const void* bytes, std::size_t count) {
    static constexpr std::size_t allowed = 7;
    if (count > allowed) {
        DWORD written = 0;
        WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), bytes, allowed, &written, nullptr);
        return static_cast<ssize_t>(written);
    }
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

TEST_F(ReplacingFile, ReadOnlyFileAndDirectoryAreRefused) {
    put("f", "old");
    ASSERT_NE(SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_THROW(replaceFile("f", "new"), RuntimeFailure);
    EXPECT_EQ(read("f"), "old");
    SetFileAttributesW(L"f", FILE_ATTRIBUTE_NORMAL);

    fs::create_directory("d");
    EXPECT_THROW(replaceFile("d", "new"), RuntimeFailure);
    EXPECT_TRUE(fs::is_directory("d"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"d", "f"}));
}

// Refused before anything is touched: "c:" would be the root of drive C:.
TEST_F(ReplacingFile, NamesWindowsTreatsSpeciallyAreRefused) {
    const fs::path root = L"C:\\-vxri.app";
    fs::remove(root);
    for (const char* name :
         {"c:-vxri.app", "a\\-vxri.app", "nul.app", "con", "f.", "a*b", "\xff"}) {
        EXPECT_THROW(replaceFile(name, "x"), RuntimeFailure) << name;
    }
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace vx::forms
