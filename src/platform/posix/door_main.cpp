// vexari-apply-door: the program as a bulletin-board door, for one caller.
//
//   vexari-apply-door [--config FILE] [--drop-file FILE] [NODE]
//
// It reads the sysop's settings and the board's drop file, runs the program
// in this very process on the caller's terminal with the call's limits,
// lands the finished application in the spool, and tells the sysop's log
// how the call went. No shell and no other program stands between the board
// and the program; the only command the door runs is the sysop's notify.
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ansi/ansi_terminal.hpp"
#include "app/entry.hpp"
#include "console/failure.hpp"
#include "door/door_log.hpp"
#include "door/drop_file.hpp"
#include "door/limited_channel.hpp"
#include "door/line_rate.hpp"
#include "door/settings.hpp"
#include "door/spool_name.hpp"
#include "platform/posix/door_files.hpp"
#include "platform/posix/door_log.hpp"
#include "platform/posix/door_notify.hpp"
#include "platform/posix/door_spool.hpp"
#include "platform/posix/pacer.hpp"
#include "platform/posix/tty_channel.hpp"

namespace {

using namespace std::chrono_literals;
using vx::door::DoorSettings;
using vx::posix::SysopLog;

constexpr const char* Me = "vexari-apply-door";
constexpr const char* DefaultConfig = "/etc/vexari-apply/door.conf";

void usage() {
    std::printf(
        "usage: %s [--config FILE] [--drop-file FILE] [NODE]\n"
        "       %s --help | --version\n"
        "\n"
        "Runs vexari-apply for one caller as a bulletin-board door and moves the\n"
        "finished application into the spool directory.\n"
        "\n"
        "  --config FILE     the settings (default %s)\n"
        "  --drop-file FILE  the board's DOOR32.SYS, DOOR.SYS or DORINFOn.DEF\n"
        "  NODE              the node, for the spool name (else the drop file's)\n"
        "\n"
        "Messages for the sysop: the log file (VXRI_LOG, default door.log in the\n"
        "spool) and syslog (journalctl -t %s)\n",
        Me, Me, DefaultConfig, Me);
}

// Every disposition back to its default and nothing blocked, whatever the
// board or a nohup before it left: the door's own handling of the signals
// is then the same however it was started.
void cleanSignalState() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Writes to the caller without waiting long for a line that stopped moving.
void toCaller(std::string_view bytes) {
    // The two seconds are for the whole text, not for each write. The 100 ms poll brings the loop
    // back to this test even when the line takes nothing, and whatever is unsent by then is
    // dropped.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!bytes.empty() && std::chrono::steady_clock::now() < until) {
        pollfd writable{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&writable, 1, 100) <= 0) continue;
        if ((writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        // An interrupted or momentarily full line is tried again from the same byte; any other
        // failure gives up quietly, as there is no one left to tell.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One plain line for the caller, held long enough to read before the board
// redraws its own screen.
void tellCaller(std::string_view text, std::uint32_t holdSeconds) {
    toCaller("\r\n" + std::string(text) + "\r\n");
    std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
}

// The command line as read, with nothing judged yet. A fault is carried here rather than printed,
// because the log it belongs in is opened later; Door::run reports it first of all.
struct Arguments {
    std::string config = DefaultConfig;
    bool configGiven = false;
    std::string dropFile;
    std::optional<std::string> node;
    std::optional<std::string> fault;
    bool help = false;
    bool version = false;
};

Arguments parseArguments(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next word as the option's value and moves i past it. The word is not looked
        // at, so "--config --help" names a file called --help. At the end of the line it sets the
        // fault and leaves the target as it was.
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                a.fault = std::string(arg) + " needs a value";
                return;
            }
            into = argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--version") {
            a.version = true;
        } else if (arg == "--config") {
            value(a.config);
            a.configGiven = true;
        } else if (arg.starts_with("--config=")) {
            a.config = arg.substr(9);
            a.configGiven = true;
        } else if (arg == "--drop-file") {
            value(a.dropFile);
        } else if (arg.starts_with("--drop-file=")) {
            a.dropFile = arg.substr(12);
        } else if (arg == "--") {
            continue;
        } else if (arg.starts_with("-")) {
            a.fault = "unknown option '" + std::string(arg) + "' (see " + Me + " --help)";
        } else {
            // A second NODE replaces the first.
            a.node = std::string(arg);
        }
        // Stopping at the first fault keeps it from being overwritten. A --help before the fault
        // still wins, since main looks at help first; one after it is not reached.
        if (a.fault) break;
    }
    return a;
}

std::optional<std::string> environmentValue(std::string_view name) {
    // The name goes through a std::string because a string_view need not end in a null byte, which
    // getenv relies on.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Nothing of the door's settings reaches the program's environment.
void clearDoorVariables() {
    // Names are gathered first and unset afterwards, since unsetenv moves the entries of environ
    // and a walk that removed as it went would skip some. Call this after readSettings, whose
    // parser looks these same variables up.
    std::vector<std::string> names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("VXRI_")) names.emplace_back(text.substr(0, text.find('=')));
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
    ::unsetenv("TMPDIR");
}

// Reads the locale from the environment, so run must have put the sysop's language into LC_ALL
// before this is called. Any codeset other than UTF-8, the plain C locale's included, counts as
// CP437.
vx::console::Encoding localeEncoding() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    return utf8 ? vx::console::Encoding::Utf8 : vx::console::Encoding::Cp437;
}

// Creating a file in a directory takes both write and search permission, hence W_OK with X_OK. A
// symbolic link to a directory passes, as stat follows it.
bool writableDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Expects one of the listed rates. Whatever is not listed becomes 50 bps, a faster rate such as
// 38400 included, so a new rate from slowLineSpeed needs its own case here.
speed_t terminalSpeed(std::uint32_t baud) {
    switch (baud) {
        case 19200:
            return B19200;
        case 9600:
            return B9600;
        case 4800:
            return B4800;
        case 2400:
            return B2400;
        case 1800:
            return B1800;
        case 1200:
            return B1200;
        case 600:
            return B600;
        case 300:
            return B300;
        case 200:
            return B200;
        case 150:
            return B150;
        case 134:
            return B134;
        case 110:
            return B110;
        case 75:
            return B75;
        default:
            return B50;
    }
}

// A slow line's rate as the caller's pseudo-terminal's speed while the
// program runs (it paces its frames to it); a real serial port keeps its
// own. The old speed comes back at the end.
class SlowLine {
  public:
    SlowLine(std::optional<std::uint32_t> baud, SysopLog& log) {
        const auto speed = vx::door::slowLineSpeed(baud);
        const char* name = ::ttyname(STDIN_FILENO);
        // Leaves the line alone when no slow rate applies, when standard input is no terminal
        // (ttyname gives null), or when its name does not begin with the nine characters of
        // /dev/pts/.
        if (!speed || name == nullptr || std::strncmp(name, "/dev/pts/", 9) != 0) return;
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios slow = saved_;
        ::cfsetospeed(&slow, terminalSpeed(*speed));
        ::cfsetispeed(&slow, terminalSpeed(*speed));
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &slow) != 0) {
            log.line("cannot set the caller's line to " + std::to_string(*speed) + " bps");
            return;
        }
        // Set only once the new speed is in force, so the destructor undoes nothing that was not
        // done.
        set_ = true;
    }
    ~SlowLine() {
        if (!set_) return;
        // The settings are read afresh and only the two speeds put back; restoring all of saved_
        // would also undo other changes made to the terminal in the meantime.
        termios now{};
        if (::tcgetattr(STDIN_FILENO, &now) != 0) return;
        ::cfsetospeed(&now, ::cfgetospeed(&saved_));
        ::cfsetispeed(&now, ::cfgetispeed(&saved_));
        ::tcsetattr(STDIN_FILENO, TCSANOW, &now);
    }
    // A copy would restore the speed a second time, at the end of its own life.
    SlowLine(const SlowLine&) = delete;
    SlowLine& operator=(const SlowLine&) = delete;

  private:
    termios saved_{};
    bool set_ = false;
};

// The write alarm of the call's limits: a write to a caller who stopped
// reading is cut short by SIGALRM, which the tty channel ends the run on.
void armWriteAlarm(std::optional<vx::ansi::Millis> left) {
    itimerval timer{};
    if (left) {
        const auto ms = std::max<long long>(left->count(), 1);
        timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        timer.it_value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// One call from start to exit status. run() checks the set-up and gathers what earlier doors left;
// each fault leaves through refuse(). serve() then runs the program and lands its files through
// landAndNotify(). The arguments and the log are held by reference and must outlive the object, as
// they do in main.
class Door {
  public:
    Door(const Arguments& arguments, SysopLog& log) : args_(arguments), log_(log) {}

    int run();

  private:
    // A fault of the set-up: the sysop is told why, the caller only that
    // the door is closed.
    int refuse(const std::string& why) {
        log_.line(why);
        // Until the configured log is open, the log file of the default settings is used, so a
        // fault in the settings themselves is still written down.
        if (!logOpen_) log_.openFile(DoorSettings{}.logFile());
        tellCaller(vx::door::CannotTakeLine, settings_.holdSeconds);
        return 1;
    }
    bool readSettings();
    // Who the board said the caller was, for NAME.caller; empty: nothing said.
    std::string callerRecord() const;
    int serve();
    void landAndNotify(vx::posix::WorkDirectory& work, bool& keptAll);

    const Arguments& args_;
    SysopLog& log_;
    DoorSettings settings_;
    // Stays false when the configured log file could not be opened, and refuse() then falls back
    // on the default one.
    bool logOpen_ = false;
    vx::door::DropInfo drop_;
    // "none" is a value callerRecord() tests for; any other is taken to have one leading character
    // before the node itself.
    std::string node_ = "none";
    std::vector<std::string> landed_;
    // Filled by readSettings() each time it returns false; run() reads it without a further test.
    std::optional<std::string> refusal_;
};

bool Door::readSettings() {
    const std::string& path = args_.config;
    const vx::posix::FileRead read =
        vx::posix::readRegularFile(path, vx::door::MaxSettingsFileSize);
    if (!read.bytes) {
        // Having no file at the default path is normal, and settings_ keeps its defaults. A file
        // named with --config has to exist. The reader reports errors as text, so the comparison
        // is with the text for ENOENT.
        if (!args_.configGiven && read.error == std::strerror(ENOENT)) return true;
        refusal_ = "cannot read the configuration file " + path + ": " + read.error;
        return false;
    }
    // Checked before the contents are parsed, so a file that others could write to does not
    // influence even the log's place.
    if (const auto why = vx::posix::settingsWritableByOthers(path, read, ::geteuid())) {
        refusal_ = "the configuration file " + path + " is refused: " + *why;
        return false;
    }
    // The parser gets environmentValue as its way to look up variables, which is why they must
    // still be set at this point.
    vx::door::SettingsReading reading =
        vx::door::parseSettings(*read.bytes, path, environmentValue);
    settings_ = reading.settings;
    for (const std::string& note : reading.notes) log_.line(note);
    if (reading.refusal) {
        // The file's own log setting is not yet to be trusted with the line.
        settings_ = DoorSettings{};
        refusal_ = *reading.refusal;
        return false;
    }
    return true;
}

// The order matters: settings before the log they name, the log before anything worth logging, the
// node before the first spool name. Returns 1 for a refused set-up, 0 for a caller turned away in
// good order, else what serve() returns.
int Door::run() {
    if (args_.fault) return refuse(*args_.fault);
    if (::geteuid() == 0) {
        return refuse(
            "refuses to run as root: run the door as an unprivileged user in the group that "
            "owns the spool");
    }
    if (!readSettings()) return refuse(*refusal_);
    logOpen_ = log_.openFile(settings_.logFile());
    clearDoorVariables();
    // An unusable command does not cost the caller the call. Emptying it is enough, because
    // notify() returns at once for an empty command.
    if (!settings_.notify.empty() && ::access(settings_.notify[0].c_str(), X_OK) != 0) {
        log_.line("VXRI_NOTIFY " + settings_.notify[0] +
                  " is not an executable file; no one is told of new applications");
        settings_.notify.clear();
    }
    // Problems with the drop file are logged and the call goes on with what could be read; if the
    // file could not be read at all, drop_ has its default values.
    if (!args_.dropFile.empty()) {
        const vx::posix::FileRead read =
            vx::posix::readRegularFile(args_.dropFile, vx::door::MaxDropFileSize);
        vx::door::DropReading reading;
        if (read.bytes) {
            reading = vx::door::parseDropFile(args_.dropFile, *read.bytes);
        } else {
            reading.problems.push_back("drop file '" + args_.dropFile + "': " + read.error);
        }
        drop_ = reading.info;
        for (const std::string& problem : reading.problems) {
            log_.line(vx::door::dropFileLogLine(problem));
        }
    }
    // The command line comes first, then the drop file, then the environment. With no NODE and a
    // drop file that says 3, spoolNode gets "3". The environment's value comes out of settings_,
    // as the variable itself has been cleared by now.
    std::optional<std::string> node = args_.node;
    if (!node && drop_.node) node = std::to_string(*drop_.node);
    if (!node) node = settings_.nodeFromEnv;
    node_ = vx::door::spoolNode(node);
    log_.setNode(node_);
    // Turned away before any directory is checked or made. This is no fault of the set-up, hence
    // status 0.
    if (drop_.emulation == vx::door::Emulation::Ascii) {
        log_.line(std::string(vx::door::AsciiLogLine));
        toCaller(vx::door::AsciiCallerLine);
        std::this_thread::sleep_for(std::chrono::seconds(settings_.holdSeconds));
        return 0;
    }
    if (!writableDirectory(settings_.spool)) {
        return refuse("the spool directory '" + settings_.spool +
                      "' is missing or not writable by the door's user");
    }
    // Where an application waits when the spool cannot take it (a spool
    // made read-only later still has it).
    ::mkdir((settings_.spool + "/failed").c_str(), 02770);
    if (!writableDirectory(settings_.workBase)) {
        return refuse("the work base '" + settings_.workBase +
                      "' is missing or not writable by the door's user");
    }
    // Has to precede localeEncoding(), which takes the locale from the environment. LC_ALL
    // outranks the other locale variables the board may have set.
    if (!settings_.lang.empty()) ::setenv("LC_ALL", settings_.lang.c_str(), 1);
    const vx::posix::SpoolPlaces places{settings_.spool, settings_.keep};
    // Done before this call has a work directory of its own and before the time left is looked at,
    // so even a caller with no time brings in what earlier doors left behind.
    std::vector<std::string> collected;
    vx::posix::collectStranded(settings_.workBase, places, log_, collected);
    // These run one after the other while the caller waits, each for up to the configured limit.
    for (const std::string& app : collected) {
        vx::posix::notify(settings_.notify, app,
                          std::chrono::seconds(settings_.notifyTimeoutSeconds), log_);
    }
    // No value means the call has no time limit, while zero means the time is used up; the two
    // must not be merged.
    if (drop_.secondsLeft && *drop_.secondsLeft == 0) {
        log_.line("the drop file gives no time left; the caller was turned away");
        tellCaller("time is up", settings_.holdSeconds);
        return 0;
    }
    return serve();
}

// Without an alias there is no record, and landing then writes no .caller file.
std::string Door::callerRecord() const {
    if (drop_.alias.empty()) return {};
    // Drops the leading character: with node_ "n3" the record says node=3. "none" stays whole, and
    // node_ must not be empty, or substr(1) would throw.
    const std::string node = node_ == "none" ? node_ : node_.substr(1);
    const std::string format = drop_.format ? std::string(vx::door::formatName(*drop_.format)) : "";
    return "alias=" + drop_.alias + "\nnode=" + node + "\ndrop_file=" + format + "\n";
}

void Door::landAndNotify(vx::posix::WorkDirectory& work, bool& keptAll) {
    // The time is that of the landing, not of the start of the call, and it goes into the names of
    // the spooled files.
    const vx::posix::Landing landing{
        node_, callerRecord(),
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())};
    std::vector<std::string> landed;
    keptAll = vx::posix::landAll(work.fd(), work.path(), {settings_.spool, settings_.keep}, landing,
                                 log_, landed);
    // Files that landed in the failed or keep directory are in this list too, so the sysop's
    // command hears of them with the path they really have.
    for (const std::string& app : landed) {
        vx::posix::notify(settings_.notify, app,
                          std::chrono::seconds(settings_.notifyTimeoutSeconds), log_);
    }
}

// Makes the work directory, runs the program on the caller's terminal, then lands what it
// finished, however the run ended. A limit decides the exit status before the program's own status
// does, and that before a signal; an application kept nowhere comes before them all.
int Door::serve() {
    // Optional so that it can be destroyed by hand before the process raises a signal on itself,
    // which would run no destructors.
    std::optional<vx::posix::WorkDirectory> work;
    try {
        work.emplace(settings_.workBase);
        // The notes are for a later door: should this one die, collectStranded() takes the node
        // and the caller's record from them. The owner's note goes first because a fresh directory
        // without it is passed over.
        work->writeNote(".owner", node_ + "\n");
        if (const std::string record = callerRecord(); !record.empty()) {
            work->writeNote(".record", record);
        }
    } catch (const vx::console::RuntimeFailure& failure) {
        return refuse(failure.what());
    }

    log_.line(
        "a call" + (drop_.alias.empty() ? std::string() : " from '" + drop_.alias + "'") + ", " +
        (drop_.secondsLeft ? std::to_string(*drop_.secondsLeft) + " s left" : "no time limit"));
    // A limit left unset does not apply. Zero seconds left cannot occur here, as run() has turned
    // that caller away, and an idle setting of zero means no idle limit.
    vx::door::Limits limits;
    if (drop_.secondsLeft) limits.timeLeft = std::chrono::seconds(*drop_.secondsLeft);
    if (settings_.idleSeconds > 0) limits.idle = std::chrono::seconds(settings_.idleSeconds);
    // Lives outside the run so that it can be asked afterwards which limit ended it. The tty it is
    // built on is local to the lambda and gone by then. It stays empty if the run ended before the
    // channel was made.
    std::optional<vx::door::LimitedChannel> limited;
    vx::app::Ending ending;
    {
        // Its block closes straight after the run, so the old speed is back before the landing and
        // the last line to the caller.
        const SlowLine slow(drop_.baud, log_);
        ending = vx::app::runEntry(
            [&](const vx::app::RunOnSeams& run) {
                using namespace vx::ansi;
                // Each object is built on the one before: the limits wrap the tty and the terminal
                // talks through the limits, so its traffic passes under them. They are destroyed
                // in the reverse order.
                vx::posix::TtyChannel tty(STDIN_FILENO, STDOUT_FILENO);
                limited.emplace(tty, limits, armWriteAlarm);
                AnsiTerminal terminal(*limited,
                                      TerminalEnvironment{localeEncoding(), std::getenv("TERM"),
                                                          std::getenv("COLORTERM")});
                terminal.reportKeys([&] { limited->keyTaken(); });
                // The probe has to come before the run, which is told the encoding it found.
                const TerminalProfile& profile = terminal.probe();
                vx::posix::SleepingPacer pacer([&terminal] { terminal.checkEvents(); });
                // The terminal fills two of the program's places, and the work directory is where
                // its files go.
                run({terminal, terminal, pacer, *work, profile.encoding});
            },
            [this](const std::string& failure) { log_.line(failure + "; ended"); });
    }
    armWriteAlarm(std::nullopt);
    // Landing is not cut short: a signal now waits until it is done.
    sigset_t ending_signals;
    sigemptyset(&ending_signals);
    // First the timer is disarmed, then the signals are blocked, so neither a late alarm nor a
    // hang-up can stop the copying halfway. The block would pass on to the notify command, which
    // is why notify() gives its child an empty mask.
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM}) {
        sigaddset(&ending_signals, sig);
    }
    ::sigprocmask(SIG_BLOCK, &ending_signals, nullptr);

    const vx::door::LimitEnd limit = limited ? limited->ended() : vx::door::LimitEnd::None;
    // Asked before the signal, because a limit can itself end the run through SIGALRM and should
    // be logged as a limit.
    if (limit != vx::door::LimitEnd::None) {
        log_.line(vx::door::limitLogLine(limit, limits));
    } else if (ending.gone != 0) {
        // The abbreviation comes without its prefix: a SIGHUP is logged as "ended by HUP".
        log_.line(std::string("ended by ") + ::sigabbrev_np(ending.gone));
    }
    bool keptAll = true;
    landAndNotify(*work, keptAll);
    // With an application still inside, the directory stays, and the next door to start under the
    // same work base tries again through collectStranded().
    if (keptAll && !work->remove()) log_.line("could not remove " + work->path());
    if (!keptAll) return 1;
    if (limit != vx::door::LimitEnd::None) {
        tellCaller(vx::door::limitCallerLine(limit, limits), settings_.holdSeconds);
        return 0;
    }
    if (ending.status != 0) return ending.status;
    if (ending.gone > 0) {
        // Die by the signal, so that whoever ran the door sees why it ended.
        work.reset();
        // The default action is back before the unblocking below, so a signal that waited during
        // the landing ends the process there, and the raise does so otherwise.
        std::signal(ending.gone, SIG_DFL);
        ::sigprocmask(SIG_UNBLOCK, &ending_signals, nullptr);
        std::raise(ending.gone);
        // Reached only if the raise did not end the process. The value follows the shell's custom,
        // such as 143 for SIGTERM (15).
        return 128 + ending.gone;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    cleanSignalState();
    // No core file with a caller's half-typed application in it.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Spooled files stay readable and writable by the spool's group.
    ::umask(007);
    // By now the umask is 007: directories made with 02770 keep that mode, and files the program
    // asks for with 0666 come out as 0660.
    const Arguments arguments = parseArguments(argc, argv);
    // Answered before a log or a door exists, so help and version work for any user, root
    // included.
    if (arguments.help) {
        usage();
        return 0;
    }
    if (arguments.version) {
        std::printf("%s %s\n", Me, VX_VERSION);
        return 0;
    }
    // Declared before the door, which holds a reference to it, and so destroyed after it.
    SysopLog log;
    Door door(arguments, log);
    return door.run();
}
