#include "door/drop_file.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <limits>

#include "console/cp437.hpp"

namespace vx::door {

namespace {

// ---- text ------------------------------------------------------------------

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A field as it may appear in a log line: printable ASCII, the rest as \xNN,
// and cut short.
std::string shown(std::string_view s, std::size_t Longest = 40) {
    std::string out;
    for (const char c : s.substr(0, Longest)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out += c;
        } else {
            // By hand: a printf would add mingw's own to a Windows build.
            constexpr std::string_view Digits = "0123456789abcdef";
            out += "\\x";
            out += Digits[b >> 4];
            out += Digits[b & 0x0F];
        }
    }
    if (s.size() > Longest) out += "...";
    return "'" + out + "'";
}

// Lines end with CR LF, LF CR, LF or CR, as the first line end in the file
// shows: boards and their editors write each of them. LF always ends a line
// but in a file of CR ends, which has none; a CR ends one only there, so a
// CR inside a field of any other file stays in it (and is taken out as a
// control character) rather than shifting every field after it. A DOS
// end-of-file mark ends the text.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    if (const auto eof = bytes.find('\x1a'); eof != std::string_view::npos) {
        bytes = bytes.substr(0, eof);
    }
    const auto first = bytes.find_first_of("\r\n");
    const bool crEnds = first != std::string_view::npos && bytes[first] == '\r' &&
                        bytes.compare(first, 2, "\r\n") != 0;
    const bool lfCrEnds = first != std::string_view::npos && bytes.compare(first, 2, "\n\r") == 0;
    const char end = crEnds ? '\r' : '\n';
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto at = bytes.find(end);
        std::string_view line = bytes.substr(0, at);
        if (!crEnds && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (at == std::string_view::npos) break;
        bytes.remove_prefix(at + 1);
        if (lfCrEnds && !bytes.empty() && bytes.front() == '\r') bytes.remove_prefix(1);
    }
    return lines;
}

std::optional<std::uint64_t> wholeNumber(std::string_view s, std::uint64_t largest) {
    s = trim(s);
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > largest) return std::nullopt;
    return n;
}

void appendUtf8(std::string& out, char32_t c) {
    const auto add = [&out](std::uint32_t b) { out += static_cast<char>(b); };
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        add(u);
    } else if (u < 0x800) {
        add(0xC0 | (u >> 6));
        add(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        add(0xE0 | (u >> 12));
        add(0x80 | ((u >> 6) & 0x3F));
        add(0x80 | (u & 0x3F));
    } else {
        add(0xF0 | (u >> 18));
        add(0x80 | ((u >> 12) & 0x3F));
        add(0x80 | ((u >> 6) & 0x3F));
        add(0x80 | (u & 0x3F));
    }
}

// The characters of a strict UTF-8 text, or none if it is not one.
std::optional<std::u32string> utf8Characters(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t lowest = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1Fu, lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0Fu, lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07u, lowest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > s.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (b & 0x3Fu);
        }
        if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out += c;
        i += length;
    }
    return out;
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// ---- reading one file --------------------------------------------------------

class Reader {
  public:
    Reader(DropFormat format, std::string_view bytes, DropReading& out)
        : name_(formatName(format)), lines_(splitLines(bytes)), out_(out) {
        out_.info.format = format;
    }

    std::size_t count() const { return lines_.size(); }

    // Line `n` (from 1), or none when the file ends before it.
    std::optional<std::string_view> line(std::size_t n) const {
        if (n == 0 || n > lines_.size()) return std::nullopt;
        return trim(lines_[n - 1]);
    }

    void problem(std::size_t n, const std::string& what) {
        out_.problems.push_back(std::string(name_) + " line " + std::to_string(n) + ": " + what);
    }

    void problem(const std::string& what) {
        out_.problems.push_back(std::string(name_) + ": " + what);
    }

    // Fewer lines than the form has: what is there is used.
    void needLines(std::size_t expected) {
        if (count() >= expected) return;
        if (count() == 0) {
            problem("empty; every field keeps its default");
            return;
        }
        problem("truncated, " + std::to_string(count()) + " lines of " + std::to_string(expected) +
                "; the fields after line " + std::to_string(count()) + " keep their defaults");
    }

    std::optional<std::uint64_t> number(std::size_t n, std::uint64_t largest,
                                        std::string_view what) {
        const auto text = line(n);
        if (!text) return std::nullopt;
        const auto value = wholeNumber(*text, largest);
        if (!value) {
            problem(n, std::string(what) + " " + shown(*text) + " is not a number from 0 to " +
                           std::to_string(largest));
        }
        return value;
    }

    void node(std::size_t n) {
        if (const auto v = number(n, MaxNode, "the node"))
            out_.info.node = static_cast<unsigned>(*v);
    }

    void minutesLeft(std::size_t n) {
        if (const auto v = number(n, MaxMinutes, "the time left")) {
            out_.info.secondsLeft = static_cast<std::uint32_t>(*v * 60);
        }
    }

    // A rate, alone or leading the line's other settings ("2400 BAUD,N,8,1").
    void baud(std::size_t n) {
        const auto text = line(n);
        if (!text) return;
        const std::size_t digits = text->find_first_not_of("0123456789");
        const std::string_view rate = text->substr(0, digits);
        const std::string_view rest = digits == std::string_view::npos ? "" : text->substr(digits);
        const auto value = wholeNumber(rate, MaxBaud);
        if (!value || !(rest.empty() || rest[0] == ' ' || rest[0] == ',')) {
            problem(n, "the baud rate " + shown(*text) + " is not a number from 0 to " +
                           std::to_string(MaxBaud));
            return;
        }
        out_.info.baud = static_cast<std::uint32_t>(*value);
    }

    // The first of the lines that holds a name; each must be text.
    void alias(std::initializer_list<std::size_t> candidates) {
        for (const std::size_t n : candidates) {
            const auto text = line(n);
            if (!text || text->empty()) continue;
            out_.info.alias = cleanName(n, *text);
            if (!out_.info.alias.empty()) return;
        }
    }

    void aliasText(std::size_t n, std::string_view text) { out_.info.alias = cleanName(n, text); }

  private:
    static constexpr std::uint64_t MaxNode = 65535;
    static constexpr std::uint64_t MaxBaud = 100'000'000;
    // A week: more is no time limit a board gives.
    static constexpr std::uint64_t MaxMinutes = std::uint64_t{7} * 24 * 60;

    // UTF-8 when the bytes are that, else code page 437 (what DOS boards
    // write); control characters are dropped and the length is capped.
    std::string cleanName(std::size_t n, std::string_view text) {
        std::u32string characters;
        if (auto utf8 = utf8Characters(text)) {
            characters = std::move(*utf8);
        } else {
            for (const char c : text) {
                characters += console::cp437::unicode[static_cast<unsigned char>(c)];
                // The table shows 0-31 as glyphs; in a name they are controls.
                const auto b = static_cast<unsigned char>(c);
                if (b < 0x20 || b == 0x7F) characters.back() = 0x01;
            }
        }
        const auto controls = std::count_if(characters.begin(), characters.end(), isControl);
        std::erase_if(characters, isControl);
        if (controls > 0) problem(n, "control characters left out of the name " + shown(text));
        if (characters.size() > MaxAliasLength) {
            problem(n, "the name is cut to " + std::to_string(MaxAliasLength) + " characters");
            characters.resize(MaxAliasLength);
        }
        std::string out;
        for (const char32_t c : characters) appendUtf8(out, c);
        return std::string(trim(out));
    }

    std::string_view name_;
    std::vector<std::string_view> lines_;
    DropReading& out_;
};

// DOOR32.SYS: comm type, handle, baud, BBS, user record, real name, alias,
// security level, minutes left, emulation, node.
void readDoor32(Reader& r, DropInfo& info) {
    r.needLines(11);
    if (const auto type = r.number(1, 2, "the comm type")) {
        info.commType = static_cast<CommType>(*type);
    }
    // -1 or 0: the board hands the caller over on standard input and output
    // (ENiGMA and others write -1 for that), which is no handle and no fault.
    if (const auto handle = r.line(2); handle && (*handle == "-1" || *handle == "0")) {
        info.commStdio = true;
    } else if (const auto number =
                   r.number(2, std::numeric_limits<std::uint64_t>::max() / 10, "the comm handle")) {
        info.commHandle = *number;
    }
    r.baud(3);
    r.alias({7, 6});
    r.minutesLeft(9);
    if (const auto emulation = r.number(10, 4, "the emulation")) {
        info.emulation = *emulation == 0 ? Emulation::Ascii : Emulation::Ansi;
    }
    r.node(11);
}

// DOOR.SYS: 31 lines, or 52 with the alias on line 36. What the door needs:
// the node (4), the name (10), seconds and minutes left (18, 19) and the
// graphics mode (20), and the baud rate (2).
void readDoorSys(Reader& r, DropInfo& info) {
    r.needLines(r.count() > 31 ? 52 : 31);
    r.baud(2);
    r.node(4);
    r.alias({36, 10});
    if (const auto seconds = r.line(18); seconds && !seconds->empty()) {
        if (const auto v = r.number(18, std::uint64_t{7} * 24 * 3600, "the seconds left")) {
            info.secondsLeft = static_cast<std::uint32_t>(*v);
        }
    }
    if (!info.secondsLeft) r.minutesLeft(19);
    if (const auto mode = r.line(20)) {
        const std::string m = upper(*mode);
        if (m == "GR" || m == "RIP") {
            info.emulation = Emulation::Ansi;
        } else if (m == "NG" || m == "7E") {
            info.emulation = Emulation::Ascii;
        } else {
            r.problem(20, "the graphics mode " + shown(*mode) + " is not GR, RIP, NG or 7E");
        }
    }
}

// DORINFOn.DEF: BBS, sysop first and last name, COM port, baud, network,
// user first and last name, location, emulation, security, minutes left,
// FOSSIL; some boards add the alias as line 14. The node is n in the name.
void readDorInfo(Reader& r, DropInfo& info, std::string_view path) {
    r.needLines(11);
    const auto first = r.line(7).value_or("");
    const auto last = r.line(8).value_or("");
    if (const auto alias = r.line(14); alias && !alias->empty()) {
        r.alias({14});
    } else if (!first.empty()) {
        std::string full(first);
        // Some boards write the first word of the name on both lines.
        if (!last.empty() && last != "NLN" && last != first) {
            // Appended in two steps: g++ 12 at -O2 warns falsely (-Wrestrict)
            // on a " " + string temporary here.
            full += ' ';
            full += last;
        }
        r.aliasText(7, full);
    }
    if (const auto emulation = r.number(10, 9, "the emulation")) {
        info.emulation = *emulation == 0 ? Emulation::Ascii : Emulation::Ansi;
    }
    r.minutesLeft(12);
    r.baud(5);
    // DORINFO1.DEF to DORINFO9.DEF, then A for 10 on.
    const auto slash = path.find_last_of("/\\");
    const std::string name = upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.size() == 12) {
        const char c = name[7];
        if (c >= '1' && c <= '9') info.node = static_cast<unsigned>(c - '0');
        if (c >= 'A' && c <= 'Z') info.node = static_cast<unsigned>(c - 'A' + 10);
    }
}

}  // namespace

std::string_view formatName(DropFormat format) {
    switch (format) {
        case DropFormat::Door32:
            return "DOOR32.SYS";
        case DropFormat::DoorSys:
            return "DOOR.SYS";
        case DropFormat::DorInfo:
            return "DORINFO.DEF";
    }
    return "drop file";
}

std::optional<DropFormat> dropFormatOf(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    const std::string name = upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name == "DOOR32.SYS") return DropFormat::Door32;
    if (name == "DOOR.SYS") return DropFormat::DoorSys;
    if (name == "DORINFO.DEF") return DropFormat::DorInfo;
    if (name.size() == 12 && name.starts_with("DORINFO") && name.ends_with(".DEF") &&
        std::isalnum(static_cast<unsigned char>(name[7])) != 0) {
        return DropFormat::DorInfo;
    }
    return std::nullopt;
}

DropReading parseDropFile(std::string_view path, std::string_view bytes) {
    DropReading out;
    const auto format = dropFormatOf(path);
    if (!format) {
        out.problems.push_back("drop file " + shown(path, 200) +
                               ": not DOOR32.SYS, DOOR.SYS or DORINFOn.DEF by its name");
        return out;
    }
    if (bytes.size() > MaxDropFileSize) {
        out.problems.push_back(std::string(formatName(*format)) + ": larger than " +
                               std::to_string(MaxDropFileSize / 1024) + " KiB, not read");
        return out;
    }
    Reader reader(*format, bytes, out);
    switch (*format) {
        case DropFormat::Door32:
            readDoor32(reader, out.info);
            break;
        case DropFormat::DoorSys:
            readDoorSys(reader, out.info);
            break;
        case DropFormat::DorInfo:
            readDorInfo(reader, out.info, path);
            break;
    }
    return out;
}

DropReading readDropFile(const std::string& path, PathKindOf kindOf) {
    const auto failed = [&path](const char* what) {
        DropReading out;
        out.problems.push_back("drop file " + shown(path, 200) + ": " + what);
        return out;
    };
    // A FIFO would hold the door until someone writes it, a device would
    // never end: only a file is read.
    const PathKind kind = kindOf(path);
    if (kind == PathKind::Missing) return failed("cannot be opened");
    if (kind != PathKind::RegularFile) return failed("is not a regular file");
    // stdio rather than iostreams: a static build of the reader stays small.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return failed("cannot be opened");
    // One byte more than allowed tells a file that is too large.
    std::string bytes(MaxDropFileSize + 1, '\0');
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool bad = std::ferror(file) != 0;
    std::fclose(file);
    if (bad) return failed("cannot be read");
    bytes.resize(n);
    return parseDropFile(path, bytes);
}

}  // namespace vx::door
