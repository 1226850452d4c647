// Replacing a file whole or not at all: the seam between the forms and
// wherever the platform keeps files.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vx::forms {

// How a replacement ended: written whole, or refused. A refusal says in
// words what was refused and why ("cannot replace ab-vxri.app: ..."), for
// the failure the error line stands for.
struct Replacement {
    bool written = true;
    std::string reason;

    static Replacement done() { return {}; }
    static Replacement refused(std::string why) { return {false, std::move(why)}; }
};

// Where the application file goes: the current directory, a download, or a
// test's memory. Each platform supplies its own.
class FileStore {
  public:
    virtual ~FileStore() = default;
    // Gives the file `name` (in the current directory, as the user spells
    // it) exactly `content`, or refuses. A refusal leaves an earlier file of
    // that name as it was and nothing else behind; a refusal is returned,
    // never thrown.
    virtual Replacement replaceFile(const std::string& name, std::string_view content) = 0;
};

}  // namespace vx::forms
