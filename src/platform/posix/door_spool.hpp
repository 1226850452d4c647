// A door's work and where it lands, on POSIX.
//
// Each door works in a private directory of its own under the work base
// (vexari-door.XXXXXXXX), which it holds locked (flock) for its whole life:
// a door that finds a work directory it can lock knows that its door is gone
// (killed, or the machine stopped), and lands what it left. A live door's
// directory is never touched, whatever became of its parent.
//
// Landing copies the finished file into the spool under a new name that
// replaces nothing (linkat, which refuses a name in use: the next one is
// tried), makes the file and the spool's directory durable (fsync), and only
// then removes the work copy. What the spool cannot take goes to its
// failed/ folder, else to the sysop's keep directory.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_log.hpp"
#include "forms/replace_file.hpp"

namespace vx::posix {

// The door's own directory, made, locked and written through a descriptor:
// the process's current directory is never changed.
class WorkDirectory : public forms::FileStore {
  public:
    // Makes and locks a new one in `base`; throws RuntimeFailure.
    explicit WorkDirectory(const std::string& base);
    ~WorkDirectory() override;
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // A small file of the door's own (the owner's node, the caller's record).
    void writeNote(const char* name, std::string_view content);
    // The program's file, whole or not at all.
    forms::Replacement replaceFile(const std::string& name, std::string_view content) override;
    // Removes what is left and the directory; false when something stays.
    bool remove();

  private:
    std::string path_;
    int fd_ = -1;
};

// Where finished files go, in the order they are tried.
struct SpoolPlaces {
    std::string spool;
    std::string keep;  // empty: none
};

// What one door has to land from a work directory.
struct Landing {
    std::string node;    // the spool name's node part
    std::string record;  // the caller's record for NAME.caller, empty: none
    std::chrono::sys_seconds time;
};

// Lands every finished file (*-vxri.app) in the work directory open at
// `work`; the landed paths go to `landed`. False when one could be kept
// nowhere: it stays in the work directory, as the log says.
bool landAll(int work, const std::string& workPath, const SpoolPlaces& places,
             const Landing& landing, door::LogSink& log, std::vector<std::string>& landed);

// Lands what doors that are gone left in `base` (directories whose lock can
// be taken, of this user), each logged; the landed paths go to `landed`.
void collectStranded(const std::string& base, const SpoolPlaces& places, door::LogSink& log,
                     std::vector<std::string>& landed);

}  // namespace vx::posix
