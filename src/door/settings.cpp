#include "door/settings.hpp"

#include <algorithm>
#include <array>

#include "door/door_log.hpp"

namespace vx::door {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

std::optional<std::uint32_t> seconds(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

// A value as a log line may show it: printable ASCII, cut short.
std::string shown(std::string_view value) {
    std::string out;
    for (const char c : value.substr(0, 60)) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7F ? c : '?';
    }
    if (value.size() > 60) out += "...";
    return out;
}

// The names the environment may give, when the file allows them.
constexpr std::array<std::string_view, 3> FromEnvAllowed = {"VXRI_NODE", "VXRI_LANG", "VXRI_IDLE"};
// Names of settings that no longer do anything, accepted so an old file works.
constexpr std::array<std::string_view, 2> Retired = {"VXRI_PROGRAM", "VXRI_DROPFILE_READER"};

class Reader {
  public:
    Reader(std::string_view fileName, SettingsReading& out) : file_(fileName), out_(out) {}

    // Stops at the first fault: the door does not start with half a file.
    bool line(std::size_t n, std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
        if (text.empty() || text.front() == '#') return true;
        std::size_t end = 0;
        while (end < text.size() && isNameChar(text[end])) ++end;
        const std::string_view name = text.substr(0, end);
        std::string_view rest = text.substr(end);
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        if (name.empty() || rest.empty() || rest.front() != '=') {
            return refuse(n, "not NAME=value");
        }
        const auto words = splitWords(rest.substr(1));
        if (!words) return refuse(n, "a quote is not closed");
        return set(n, name, *words);
    }

    // The environment's names, once the file is read.
    bool fromEnvironment(const Environment& environment) {
        const auto allowed = [](const std::string& name) {
            return std::find(FromEnvAllowed.begin(), FromEnvAllowed.end(), name) !=
                   FromEnvAllowed.end();
        };
        if (const auto bad = std::find_if_not(out_.settings.fromEnv.begin(),
                                              out_.settings.fromEnv.end(), allowed);
            bad != out_.settings.fromEnv.end()) {
            out_.refusal = "VXRI_FROM_ENV: '" + shown(*bad) +
                           "' cannot come from the environment (only VXRI_NODE VXRI_LANG "
                           "VXRI_IDLE)";
            return false;
        }
        // Each name in turn; a bad value stops at once.
        return std::all_of(out_.settings.fromEnv.begin(), out_.settings.fromEnv.end(),
                           [&](const std::string& name) { return take(name, environment); });
    }

  private:
    bool take(const std::string& name, const Environment& environment) {
        const auto value = environment ? environment(name) : std::nullopt;
        if (!value) return true;
        if (name == "VXRI_NODE") {
            out_.settings.nodeFromEnv = *value;
        } else if (name == "VXRI_LANG") {
            out_.settings.lang = *value;
        } else {
            return number(name, *value, out_.settings.idleSeconds);
        }
        return true;
    }

    bool refuse(std::size_t n, const std::string& why) {
        out_.refusal = std::string(file_) + ":" + std::to_string(n) + ": " + why;
        return false;
    }

    bool number(std::string_view name, std::string_view value, std::uint32_t& into) {
        const auto n = seconds(value);
        if (!n) {
            out_.refusal = std::string(name) + " must be a whole number of seconds, not '" +
                           shown(value) + "'";
            return false;
        }
        into = *n;
        return true;
    }

    bool set(std::size_t n, std::string_view name, const std::vector<std::string>& words) {
        DoorSettings& s = out_.settings;
        const std::string value = joined(words);
        if (name == "VXRI_SPOOL") {
            s.spool = value;
        } else if (name == "VXRI_WORK_BASE") {
            s.workBase = value;
        } else if (name == "VXRI_KEEP") {
            s.keep = value;
        } else if (name == "VXRI_LOG") {
            s.log = value;
        } else if (name == "VXRI_LANG") {
            s.lang = value;
        } else if (name == "VXRI_NOTIFY") {
            s.notify = words;
        } else if (name == "VXRI_FROM_ENV") {
            s.fromEnv = words;
        } else if (name == "VXRI_IDLE") {
            return number(name, value, s.idleSeconds);
        } else if (name == "VXRI_HOLD") {
            return number(name, value, s.holdSeconds);
        } else if (name == "VXRI_NOTIFY_TIMEOUT") {
            if (!number(name, value, s.notifyTimeoutSeconds)) return false;
            // No limit is no choice: a command that never ends would hold the door.
            if (s.notifyTimeoutSeconds == 0) s.notifyTimeoutSeconds = 10;
        } else if (std::find(Retired.begin(), Retired.end(), name) != Retired.end()) {
            out_.notes.push_back(unusedSettingLogLine(name));
        } else {
            return refuse(n, "unknown setting '" + shown(name) + "'");
        }
        return true;
    }

    std::string_view file_;
    SettingsReading& out_;
};

}  // namespace

std::optional<std::vector<std::string>> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i == text.size() || text[i] == '#') break;
        std::string word;
        while (i < text.size() && !isBlank(text[i])) {
            const char c = text[i++];
            if (c == '\'') {
                const std::size_t close = text.find('\'', i);
                if (close == std::string_view::npos) return std::nullopt;
                word += text.substr(i, close - i);
                i = close + 1;
            } else if (c == '"') {
                for (;;) {
                    if (i == text.size()) return std::nullopt;
                    const char d = text[i++];
                    if (d == '"') break;
                    if (d == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) {
                        word += text[i++];
                    } else {
                        word += d;
                    }
                }
            } else if (c == '\\' && i < text.size()) {
                word += text[i++];
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

SettingsReading parseSettings(std::string_view text, std::string_view fileName,
                              const Environment& environment) {
    SettingsReading out;
    Reader reader(fileName, out);
    std::size_t n = 0;
    while (!text.empty()) {
        ++n;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.find('\0') != std::string_view::npos) {
            out.refusal = std::string(fileName) + ":" + std::to_string(n) + ": not text";
            return out;
        }
        if (!reader.line(n, line)) return out;
    }
    reader.fromEnvironment(environment);
    return out;
}

}  // namespace vx::door
