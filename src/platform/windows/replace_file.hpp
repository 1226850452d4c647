// The Windows file store: the current directory, each file replaced whole
// through a temporary file moved over it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "forms/replace_file.hpp"

namespace vx::windows {

// Shaped like WriteFile, so that a test can run out of disk space on purpose:
// writes some of `bytes`, says how many in `written`, and returns 0 or the
// Windows error.
using WriteBytes = DWORD (*)(HANDLE file, const void* bytes, DWORD count, DWORD& written);

// How long a move waits for a target that another program holds open (a
// virus scanner, a sync client or the indexer looking at the fresh file):
// it is tried again after pauses that double from 10 ms up to half a second,
// until `limit` has been spent pausing.
struct HeldTargetWait {
    std::chrono::milliseconds limit{5000};
    // How a pause passes; empty: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> sleep;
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

}  // namespace vx::windows
