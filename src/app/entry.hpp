// The one entry every platform's main calls: it runs the program on the
// seams the platform opens and turns each way a run can end into one answer
// for main. main keeps only what its platform alone has (its checks before
// the start, how it reports the end to its host).
#pragma once

#include <functional>
#include <string>

#include "console/console.hpp"
#include "forms/replace_file.hpp"

namespace vx::app {

// What a platform hands the program.
struct Seams {
    console::Display& display;
    console::KeySource& keys;
    console::Pacer& pacer;
    forms::FileStore& files;     // where the application file goes
    console::Encoding encoding;  // how the file's name is spelt for the user
    // What the platform does once the program has ended and its last screen
    // is shown, before the seams are torn down; nothing when empty.
    std::function<void()> atEnd = {};
};

// How a run ended.
struct Ending {
    // 0, or 1 when the seams could not be opened or the program itself
    // failed; the reason has gone to standard error by then.
    int status = 0;
    // The platform's cause when the terminal went away or the system asked
    // the run to end (TerminalGone), 0 when it did not.
    int gone = 0;
};

// Runs the program once on the seams that `open` makes: `open` builds them
// and calls its argument with them, and tears them down (hands the terminal
// back) however that call ends. A failure is reported only after that, so
// the message stands below the last screen: as "vexari-apply: <what>" on
// standard error, or to `report` (a door's log for the sysop).
using RunOnSeams = std::function<void(const Seams&)>;
using ReportFailure = std::function<void(const std::string& what)>;
Ending runEntry(const std::function<void(const RunOnSeams&)>& open,
                const ReportFailure& report = {});

}  // namespace vx::app
