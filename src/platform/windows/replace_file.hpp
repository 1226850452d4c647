// The Windows file store: the current directory, each file replaced whole
// through a temporary file moved over it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "forms/replace_file.hpp"

namespace vx::windows {

// Shaped like WriteFile, so that a test can run out of disk space on purpose:
// writes some of `bytes`, says how many in `written`, and returns 0 or the
// Windows error.
using WriteBytes = DWORD (*)(HANDLE file, const void* bytes, DWORD count, DWORD& written);

// How a move waits for a target that another program holds open (a virus
// scanner, a sync client or the indexer looking at the fresh file): it is
// tried again after pauses that double from 10 ms up to half a second. While
// the target is known to be held (opening it is a sharing violation), the
// wait goes on for as long as it stays held, so the answers are never lost
// to it; after `quiet` of waiting, `held` is told so at each pause. A target
// that only refuses the move (access denied, and no one holds it) is tried
// until `limit` has been spent pausing.
struct HeldTargetWait {
    std::chrono::milliseconds limit{5000};
    // How a pause passes; empty: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> sleep;
    std::chrono::milliseconds quiet{1000};
    // Called with the file's name as given; may throw to end the wait (a
    // hang-up, Ctrl-C), which leaves the earlier file and no temporary one.
    std::function<void(const std::string& name)> held;
};

// Gives a name in the current directory exactly the content asked for:
// written to a hidden temporary file beside it, flushed and moved over it, so
// a failure leaves an earlier file of that name as it was and no temporary
// file. A read-only file or a directory of that name is refused at once; an
// earlier file's hidden and system attributes stay; the name keeps the case
// it was given, even where an earlier file spelt it otherwise.
class CurrentDirectory : public forms::FileStore {
  public:
    explicit CurrentDirectory(WriteBytes write = nullptr, HeldTargetWait wait = {});

    forms::Replacement replaceFile(const std::string& name, std::string_view content) override;

  private:
    WriteBytes write_;
    HeldTargetWait wait_;
};

// Why the application file cannot go into the current folder, in words, or
// nothing: the folder is the Windows folder (where wine starts a program
// whose folder's path is too long for it), or no file can be made in it.
// Asked before the title, so that no one fills in a form for nothing.
std::optional<std::string> unusableCurrentFolder();

}  // namespace vx::windows
