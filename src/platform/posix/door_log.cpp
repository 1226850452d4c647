#include "platform/posix/door_log.hpp"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "door/spool_name.hpp"

namespace vx::posix {

namespace {

constexpr const char* Ident = "vexari-apply-door";

// A line as a log shows it: no control character can start a line of its own.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += b < 0x20 || b == 0x7F ? '?' : c;
    }
    return out;
}

}  // namespace

SysopLog::SysopLog() {
    ::openlog(Ident, LOG_PID | LOG_NDELAY, LOG_USER);
}

SysopLog::~SysopLog() {
    if (file_ >= 0) ::close(file_);
    ::closelog();
}

bool SysopLog::openFile(const std::string& path) {
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        line("cannot open the log file " + path + ": " + why);
        return false;
    }
    if (file_ >= 0) ::close(file_);
    file_ = fd;
    for (const std::string& entry : early_) toFile(entry);
    early_.clear();
    return true;
}

void SysopLog::toFile(const std::string& entry) const {
    // One write per line, appended whole.
    [[maybe_unused]] const auto n = ::write(file_, entry.data(), entry.size());
}

void SysopLog::line(std::string_view text) {
    const std::string shown =
        (node_.empty() ? "" : "node " + node_.substr(node_ == "none" ? 0 : 1) + ": ") +
        printable(text);
    ::syslog(LOG_NOTICE, "%s", shown.c_str());
    const auto now =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    std::string entry = door::spoolStamp(now) + " " + Ident + "[" + std::to_string(::getpid()) +
                        "]: " + shown + "\n";
    if (file_ >= 0) {
        toFile(entry);
    } else {
        early_.push_back(std::move(entry));
    }
}

}  // namespace vx::posix
