#include "platform/windows/door_log.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

namespace vx::windows {

std::string doorLogPath(std::string_view dropFile, const char* override) {
    if (override != nullptr && *override != '\0') return override;
    const std::size_t slash = dropFile.find_last_of("\\/:");
    const std::string folder(slash == std::string_view::npos ? "" : dropFile.substr(0, slash + 1));
    return folder + "vexari-apply.log";
}

void DoorLog::line(std::string_view text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // By hand rather than snprintf, which would link in mingw's printf.
    const auto digits = [](unsigned value, std::size_t width) {
        std::string text(width, '0');
        for (std::size_t i = width; i-- > 0; value /= 10)
            text[i] = static_cast<char>('0' + value % 10);
        return text;
    };
    const std::string stamp = digits(now.wYear, 4) + "-" + digits(now.wMonth, 2) + "-" +
                              digits(now.wDay, 2) + " " + digits(now.wHour, 2) + ":" +
                              digits(now.wMinute, 2) + ":" + digits(now.wSecond, 2) + " ";
    std::string entry = stamp;
    entry += "vexari-apply";
    if (node_) entry += " node " + std::to_string(*node_);
    entry += ": ";
    entry += text;
    entry += "\r\n";
    // C stdio, not a stream: the streams would add most of a megabyte to
    // a static .exe.
    if (std::FILE* out = std::fopen(path_.c_str(), "ab")) {
        std::fwrite(entry.data(), 1, entry.size(), out);
        std::fclose(out);
    }
}

}  // namespace vx::windows
