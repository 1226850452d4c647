#include "ansi/encoding_probe.hpp"

#include <algorithm>

#include "ansi/key_decoder.hpp"

namespace vx::ansi {

namespace {

using namespace std::chrono_literals;

// U+00A2, the cent sign: both bytes of its UTF-8 form (C2 A2) are at or
// above 0xA0, so no 8-bit terminal takes one for a C1 control, and it is
// narrow everywhere (an accented letter such as U+00E9 is of ambiguous width
// and takes two columns in some East Asian setups).
// Then REP for two more of it: a terminal that repeats moves two columns
// further. Each of the four answers is a column count of its own. The
// character repeated is no ASCII one, since some terminals (tmux) repeat
// only those.
constexpr std::string_view Request =
    "\x1b"
    "7\x1b[6n\xC2\xA2\x1b[2b\x1b[6n";
constexpr std::size_t MaxDigits = 5;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits of a report's number from `pos`; how many there are.
std::size_t digitsAt(std::string_view s, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < s.size() && isDigit(s[pos + n])) ++n;
    return n;
}

int numberAt(std::string_view s, std::size_t pos, std::size_t length) {
    int n = 0;
    for (std::size_t i = pos; i < pos + length; ++i) n = n * 10 + (s[i] - '0');
    return n;
}

}  // namespace

std::string_view probeRequest() {
    return Request;
}

void ProbeReply::feed(std::string_view bytes) {
    for (const char byte : bytes) take(byte);
}

void ProbeReply::take(char byte) {
    // Once both reports are in, a report is a key again (xterm sends
    // Shift+F3 as CSI 1;2R).
    if (complete()) {
        keys_ += byte;
        return;
    }
    if (held_.empty() && byte != '\x1b') {
        keys_ += byte;
        return;
    }
    held_ += byte;
    if (const auto position = report()) {
        reports_.push_back(*position);
        held_.clear();
        return;
    }
    if (mayBeReport()) return;
    // No report after all: keys, save the last byte, which may start one.
    held_.pop_back();
    keys_ += held_;
    held_.clear();
    if (byte == '\x1b') {
        held_ += byte;
    } else {
        keys_ += byte;
    }
}

// ESC [ row ; column R, each number of at most five digits.
std::optional<ProbeReply::Position> ProbeReply::report() const {
    const std::string_view s = held_;
    if (s.size() < 6 || s.substr(0, 2) != "\x1b[" || s.back() != 'R') return std::nullopt;
    const std::size_t rowDigits = digitsAt(s, 2);
    const std::size_t semicolon = 2 + rowDigits;
    if (rowDigits == 0 || rowDigits > MaxDigits || semicolon >= s.size() || s[semicolon] != ';') {
        return std::nullopt;
    }
    const std::size_t columnDigits = digitsAt(s, semicolon + 1);
    if (columnDigits == 0 || columnDigits > MaxDigits ||
        semicolon + 1 + columnDigits + 1 != s.size()) {
        return std::nullopt;
    }
    return Position{numberAt(s, 2, rowDigits), numberAt(s, semicolon + 1, columnDigits)};
}

// The held bytes are the start of a report that is still to come.
bool ProbeReply::mayBeReport() const {
    const std::string_view s = held_;
    if (s.size() == 1) return true;
    if (s[1] != '[') return false;
    const std::size_t rowDigits = digitsAt(s, 2);
    if (rowDigits > MaxDigits) return false;
    std::size_t pos = 2 + rowDigits;
    if (pos == s.size()) return true;
    if (rowDigits == 0 || s[pos] != ';') return false;
    const std::size_t columnDigits = digitsAt(s, pos + 1);
    return columnDigits <= MaxDigits && pos + 1 + columnDigits == s.size();
}

// How far the probe moved the cursor: 1 for UTF-8, 2 for 8 bits, two more
// each where the terminal repeats.
std::optional<int> ProbeReply::moved() const {
    if (!complete() || reports_[0].row != reports_[1].row) return std::nullopt;
    const int columns = reports_[1].column - reports_[0].column;
    if (columns < 1 || columns > 4) return std::nullopt;  // at the margin, or something else
    return columns;
}

std::optional<Encoding> ProbeReply::encoding() const {
    const auto columns = moved();
    if (!columns) return std::nullopt;
    return *columns % 2 == 1 ? Encoding::Utf8 : Encoding::Cp437;
}

bool ProbeReply::repeats() const {
    const auto columns = moved();
    return columns && *columns >= 3;
}

std::string ProbeReply::takeKeys() {
    std::string keys = std::move(keys_);
    keys += held_;
    keys_.clear();
    held_.clear();
    return keys;
}

std::string ProbeReply::cleanup() const {
    // Blank as many cells as the probe took; the most it may take when that
    // is not known.
    const int cells = moved().value_or(4);
    std::string out =
        "\x1b"
        "8";
    out.append(static_cast<std::size_t>(cells), ' ');
    out +=
        "\x1b"
        "8";
    return out;
}

Encoding chooseEncoding(std::optional<Encoding> answer, Encoding locale) {
    return answer.value_or(locale);
}

Millis chooseEscapeWait(std::optional<Millis> roundTrip, Encoding encoding) {
    if (!roundTrip) return KeyDecoder::escapeTime(encoding);
    return std::clamp(4 * *roundTrip, Millis(50ms), Millis(400ms));
}

}  // namespace vx::ansi
