/*
 * Runs one command without a shell and watches two things side by side: whether the child has
 * ended and what it writes into a pipe. A single deadline governs the loop; it starts at the
 * caller's limit and is drawn in once the child is gone. A child that outlasts it is killed with
 * its process group and reaped. Success leaves no trace in the log, while each failure becomes one
 * line with the reason and a trimmed copy of the output.
 */
#include "platform/posix/door_notify.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace vx::posix {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What of the command's output reaches the log.
constexpr std::size_t OutputCap = 4096;
// The remark about cut output comes on top of these, so the log line can hold nine pieces.
constexpr std::size_t MaxLogLines = 8;
constexpr std::size_t MaxLineLength = 200;
// After the command ends, how long what it left behind may still write.
constexpr auto Grace = 500ms;

// The command's environment: the door's own PATH and nothing a caller set.
constexpr std::array<const char*, 2> Environment = {"PATH=/usr/local/bin:/usr/bin:/bin", nullptr};

// A deadline already past gives 0, since a negative timeout would make poll wait without end.
int msUntil(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The output as a few bounded lines, printable ASCII.
std::vector<std::string> outputLines(const std::string& output, bool cut) {
    std::vector<std::string> lines;
    std::string current;
    const auto finish = [&] {
        // Empty lines are dropped, so "\r\n" ends one line and not two. Lines beyond the eighth
        // are read but not kept.
        if (!current.empty() && lines.size() < MaxLogLines) lines.push_back(current);
        current.clear();
    };
    for (const char c : output) {
        if (c == '\n' || c == '\r') {
            finish();
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        if (current.size() < MaxLineLength) current += b >= 0x20 && b < 0x7F ? c : '?';
    }
    // The last line may have come without a line end.
    finish();
    if (cut) lines.push_back("(output cut after " + std::to_string(OutputCap) + " bytes)");
    return lines;
}

}  // namespace

void notify(const std::vector<std::string>& command, const std::string& path,
            std::chrono::seconds limit, door::LogSink& log) {
    if (command.empty()) return;
    // For the log only; the command itself gets its words as separate arguments, so blanks in the
    // path do no harm.
    std::string shown;
    for (const std::string& word : command) shown += word + " ";
    shown += path;

    // Both ends close on exec, so the command holds the pipe only as its outputs 1 and 2, where
    // dup2 makes copies that stay open.
    std::array<int, 2> pipeEnds{};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        log.line("VXRI_NOTIFY " + shown + " not run: " + std::strerror(errno));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own group, to be ended whole; the signals as a fresh process has them.
    sigset_t none;
    sigemptyset(&none);
    // Both are needed: handlers fall back to their defaults on exec by themselves, but blocked and
    // ignored signals are inherited, and serve() calls this with several blocked.
    sigset_t all;
    sigfillset(&all);
    // Group 0 stands for a new group numbered like the child, which is what lets kill(-pid) reach
    // it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    argv.reserve(command.size() + 2);
    // argv wants writable strings, hence the copy. The path is added before any pointer is taken,
    // because growing the vector could move the words.
    std::vector<std::string> words = command;
    words.push_back(path);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, words[0].c_str(), &actions, &attributes, argv.data(),
                                      const_cast<char* const*>(Environment.data()));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        // posix_spawn returns its error number and need not set errno.
        log.line("VXRI_NOTIFY " + shown + " not run: " + std::strerror(spawned));
        return;
    }

    Clock::time_point end = Clock::now() + limit;
    std::string output;
    bool cut = false;
    std::optional<int> status;
    std::array<char, 4096> buffer{};
    // Turns false at the end of the output, which can be seen only because the door has closed its
    // own copy of the write end.
    bool open = true;
    // Goes on until the child has ended and the output is closed, or until the deadline. A
    // background child holding the pipe thus delays the door by the grace at most.
    while (Clock::now() < end && (open || !status)) {
        if (!status) {
            int got = 0;
            if (::waitpid(pid, &got, WNOHANG) == pid) {
                status = got;
                // What it left behind gets a moment to finish writing, no more.
                end = std::min(end, Clock::now() + Grace);
            }
        }
        if (!open) {
            ::poll(nullptr, 0, std::min(msUntil(end), 50));
            continue;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // Waits at most 50 ms at a time, so that the end of a silent command is noticed soon.
        if (::poll(&readable, 1, std::min(msUntil(end), 50)) <= 0) continue;
        const ssize_t n = ::read(pipeEnds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            open = false;
            continue;
        }
        // With 4000 bytes held, 96 still fit: of 200 more, 96 are kept and cut is set. Reading
        // goes on, or a talkative command would stall on a full pipe.
        const std::size_t room = OutputCap - std::min(OutputCap, output.size());
        const auto got = static_cast<std::size_t>(n);
        output.append(buffer.data(), std::min(room, got));
        if (got > room) cut = true;  // the rest is read and dropped
    }
    ::close(pipeEnds[0]);
    bool killed = false;
    // No status means the child has not been reaped, so its number cannot have passed to another
    // process and the kill meets the right group. After an exit in time, anything left in the
    // background is not killed.
    if (!status) {
        ::kill(-pid, SIGKILL);
        killed = true;
        int got = 0;
        // Waits for the killed child so that no zombie stays behind, going round again when a
        // signal interrupts.
        while (::waitpid(pid, &got, 0) < 0 && errno == EINTR) {
        }
        status = got;
    }
    if (!killed && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return;
    const std::string how = killed ? "no end within " + std::to_string(limit.count()) +
                                         " s; ended with its process group"
                                   : "failed (" + describe(*status) + ")";
    const std::vector<std::string> lines = outputLines(output, cut);
    std::string said;
    // Gives, for example, "failed (status 3): first line | second line".
    for (const std::string& line : lines) said += (said.empty() ? ": " : " | ") + line;
    log.line("VXRI_NOTIFY " + shown + " " + how + said);
}

}  // namespace vx::posix
