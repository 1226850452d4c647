// The Windows file store: whole or not at all, through a temporary file moved
// over the old one; read-only files, directories and names Windows treats
// specially are refused; a target another process holds is waited for; an
// old file's hidden and system attributes and the name's case as given stay.
#include "platform/windows/replace_file.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "console/failure.hpp"
#include "unit/support/scratch_directory.hpp"
#include "windows/file_holder.hpp"

namespace vx::windows {
namespace {

namespace fs = std::filesystem;
using forms::Replacement;
using std::chrono::milliseconds;

// A refusal, with its reason in words.
::testing::AssertionResult refused(const Replacement& result) {
    if (result.written) return ::testing::AssertionFailure() << "it was written";
    if (result.reason.empty()) return ::testing::AssertionFailure() << "refused with no reason";
    return ::testing::AssertionSuccess() << result.reason;
}

HeldTargetWait waitOf(milliseconds limit, std::function<void(milliseconds)> sleep) {
    HeldTargetWait wait;
    wait.limit = limit;
    wait.sleep = std::move(sleep);
    return wait;
}

// The pauses a wait took, passed at once.
struct RecordedPauses {
    std::vector<milliseconds> pauses;
    HeldTargetWait wait(milliseconds limit = milliseconds{5000}) {
        return waitOf(limit, [this](milliseconds pause) { pauses.push_back(pause); });
    }
    milliseconds total() const {
        return std::accumulate(pauses.begin(), pauses.end(), milliseconds{0});
    }
};

class ReplacingFile : public testing::ScratchDirectory {
  protected:
    Replacement replace(const std::string& name, std::string_view content,
                        WriteBytes write = nullptr) {
        return CurrentDirectory(write, pauses.wait()).replaceFile(name, content);
    }
    void replaceWell(const std::string& name, std::string_view content) {
        const Replacement result = replace(name, content);
        EXPECT_TRUE(result.written) << result.reason;
    }
    RecordedPauses pauses;
};

TEST_F(ReplacingFile, LongerOldFileIsReplacedWhole) {
    put("f", std::string(5000, 'x'));
    replaceWell("f", "new\r\n");
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    EXPECT_TRUE(pauses.pauses.empty());
}

TEST_F(ReplacingFile, UnicodeNameIsTheFilesName) {
    replaceWell("\xc3\xbc\xe2\x96\x93-vxri.app", "x");  // ü▓, as UTF-8
    EXPECT_TRUE(fs::is_regular_file(fs::path(L"\u00fc\u2593-vxri.app")));
}

// A disk that fills up after `allowed` bytes.
DWORD fullAfterSome(HANDLE file, const void* bytes, DWORD count, DWORD& written) {
    static constexpr DWORD allowed = 7;
    if (count <= allowed) return ERROR_DISK_FULL;
    return WriteFile(file, bytes, allowed, &written, nullptr) != 0 ? 0 : GetLastError();
}
DWORD writesNothing(HANDLE, const void*, DWORD, DWORD& written) {
    written = 0;
    return 0;
}

TEST_F(ReplacingFile, FailedWriteLeavesOldFileAndNoTemporary) {
    for (const WriteBytes writer : {&fullAfterSome, &writesNothing}) {
        put("f", "old content\r\n");
        const Replacement result = replace("f", std::string(100, 'n'), writer);
        EXPECT_TRUE(refused(result));
        EXPECT_NE(result.reason.find("(Windows error 112)"), std::string::npos) << result.reason;
        EXPECT_EQ(read("f"), "old content\r\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    }
    EXPECT_TRUE(refused(replace("g", "new", &fullAfterSome)));
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// Refused at once: no move is tried, so nothing is waited for either.
TEST_F(ReplacingFile, ReadOnlyFileAndDirectoryAreRefusedAtOnce) {
    put("f", "old");
    ASSERT_NE(SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_TRUE(refused(replace("f", "new")));
    EXPECT_EQ(read("f"), "old");
    SetFileAttributesW(L"f", FILE_ATTRIBUTE_NORMAL);

    fs::create_directory("d");
    EXPECT_TRUE(refused(replace("d", "new")));
    EXPECT_TRUE(fs::is_directory("d"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"d", "f"}));
    EXPECT_TRUE(pauses.pauses.empty());
}

// Refused before anything is touched: "c:" would be the root of drive C:.
TEST_F(ReplacingFile, NamesWindowsTreatsSpeciallyAreRefused) {
    const fs::path root = L"C:\\-vxri.app";
    fs::remove(root);
    for (const char* name :
         {"c:-vxri.app", "a\\-vxri.app", "nul.app", "con", "f.", "a*b", "\xff"}) {
        EXPECT_TRUE(refused(replace(name, "x"))) << name;
    }
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(ReplacingFile, HiddenAndSystemAttributesStay) {
    const struct {
        const char* name;
        DWORD attributes;
    } cases[] = {{"hidden", FILE_ATTRIBUTE_HIDDEN},
                 {"system", FILE_ATTRIBUTE_SYSTEM},
                 {"both", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                 {"neither", FILE_ATTRIBUTE_ARCHIVE}};
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("f", "old");
        ASSERT_NE(SetFileAttributesW(L"f", c.attributes), 0);
        ASSERT_EQ(GetFileAttributesW(L"f") & kept, c.attributes & kept)
            << "the file system keeps no such attributes";
        replaceWell("f", "new");
        EXPECT_EQ(read("f"), "new");
        EXPECT_EQ(GetFileAttributesW(L"f") & kept, c.attributes & kept);
        SetFileAttributesW(L"f", FILE_ATTRIBUTE_NORMAL);
    }
    // A new file gets none of them.
    replaceWell("g", "new");
    EXPECT_EQ(GetFileAttributesW(L"g") & kept, 0u);
}

// "AB" over an existing "ab-vxri.app": the file is named as the applicant
// typed it, whichever spelling was there.
TEST_F(ReplacingFile, NameKeepsTheCaseAsGiven) {
    for (const char* name : {"AB-vxri.app", "ab-vxri.app", "Ab-vxri.app"}) {
        SCOPED_TRACE(name);
        replaceWell(name, name);
        EXPECT_EQ(entries(), std::vector<std::string>{name});
        EXPECT_EQ(read(name), name);
    }
}

// ---- a target another process holds ------------------------------------------

// hold_file.exe is built beside this test's own .exe.
fs::path holdFileProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / L"hold_file.exe";
}

// The waits as they pass: each pause slept for real, and recorded.
struct SleptPauses {
    std::vector<milliseconds> pauses;
    HeldTargetWait wait(milliseconds limit) {
        return waitOf(limit, [this](milliseconds pause) {
            pauses.push_back(pause);
            Sleep(static_cast<DWORD>(pause.count()));
        });
    }
};

// Held for a second, as a scan of a fresh file takes: the move waits and
// then goes through, with the waiting as it really passes.
TEST_F(ReplacingFile, TargetHeldForASecondIsWaitedFor) {
    put("f", "old content\r\n");
    testing::FileHolder holder(holdFileProgram(), fs::absolute("f"), 1000);
    ASSERT_TRUE(holder.held());
    SleptPauses slept;
    const auto start = std::chrono::steady_clock::now();
    const Replacement result =
        CurrentDirectory(nullptr, slept.wait(milliseconds{5000})).replaceFile("f", "new\r\n");
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(result.written) << result.reason;
    EXPECT_FALSE(slept.pauses.empty()) << "the file was never held";
    EXPECT_TRUE(holder.done());
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    RecordProperty("waited_ms", static_cast<int>(took.count()));
    RecordProperty("tries", static_cast<int>(slept.pauses.size() + 1));
}

// Held for far longer than a scan takes (here until 30 s of pauses): waited
// for as long as it is held, in pauses each twice the one before up to half
// a second, with a word at each pause from the first second on; written
// once it is let go.
TEST_F(ReplacingFile, TargetHeldLongIsWaitedForWithAWordAndWrittenOnceFree) {
    put("f", "old content\r\n");
    testing::FileHolder holder(holdFileProgram(), fs::absolute("f"), 120000);
    ASSERT_TRUE(holder.held());
    std::vector<milliseconds> pauses;
    std::vector<milliseconds> told;  // the time waited at each word
    milliseconds waited{0};
    HeldTargetWait wait = waitOf(milliseconds{5000}, [&](milliseconds pause) {
        pauses.push_back(pause);
        waited += pause;
        if (waited >= milliseconds{30000}) holder.letGo();
    });
    wait.held = [&](const std::string& name) {
        EXPECT_EQ(name, "f");
        told.push_back(waited);
    };
    const Replacement result = CurrentDirectory(nullptr, wait).replaceFile("f", "new\r\n");
    EXPECT_TRUE(result.written) << result.reason;
    std::vector<milliseconds> expected = {milliseconds{10}, milliseconds{20},  milliseconds{40},
                                          milliseconds{80}, milliseconds{160}, milliseconds{320}};
    expected.resize(expected.size() + 59, milliseconds{500});  // to 30,130 ms
    EXPECT_EQ(pauses, expected);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), milliseconds{1130});
    EXPECT_EQ(told.size(), expected.size() - 7);
    EXPECT_EQ(read("f"), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// Ended while it waits (Ctrl-C, a hang-up): the end goes on through, the old
// file stays and no temporary file is left.
TEST_F(ReplacingFile, EndWhileHeldKeepsTheOldFileAndLeavesNoTemporary) {
    put("f", "old content\r\n");
    {
        testing::FileHolder holder(holdFileProgram(), fs::absolute("f"), 120000);
        ASSERT_TRUE(holder.held());
        HeldTargetWait wait = pauses.wait();
        wait.held = [](const std::string&) { throw console::TerminalGone{0}; };
        EXPECT_THROW(CurrentDirectory(nullptr, wait).replaceFile("f", "new\r\n"),
                     console::TerminalGone);
        EXPECT_EQ(pauses.total(), milliseconds{1130});
    }
    EXPECT_EQ(read("f"), "old content\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// A target that turns read-only while it is waited for is refused at the
// next try, not waited for to the end.
TEST_F(ReplacingFile, TargetThatTurnsReadOnlyWhileHeldIsRefusedAtOnce) {
    put("f", "old content\r\n");
    {
        testing::FileHolder holder(holdFileProgram(), fs::absolute("f"), 10000);
        ASSERT_TRUE(holder.held());
        std::vector<milliseconds> pauses;
        const HeldTargetWait wait = waitOf(milliseconds{5000}, [&pauses](milliseconds pause) {
            pauses.push_back(pause);
            SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY);
        });
        const Replacement result = CurrentDirectory(nullptr, wait).replaceFile("f", "new\r\n");
        EXPECT_TRUE(refused(result));
        EXPECT_NE(result.reason.find("read-only"), std::string::npos) << result.reason;
        EXPECT_EQ(pauses.size(), 1u);
    }
    SetFileAttributesW(L"f", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(read("f"), "old content\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace vx::windows
