#include "ansi/key_decoder.hpp"

#include <array>
#include <cstddef>

#include "console/keys.hpp"

namespace vx::ansi {
namespace {

using namespace std::chrono_literals;

constexpr char EscByte = '\x1b';
// Longer than any key a terminal sends; what runs on past it is noise.
constexpr std::size_t MaxSequence = 64;

// The answer of one matcher at the start of the pending bytes: a whole key
// (possibly nothing, for bytes that are dropped) of `length` bytes, or the
// bytes so far are the start of something that needs more.
struct Match {
    bool needMore = false;
    std::size_t length = 0;
    std::string key;
    bool overlong = false;  // the rest of this sequence is dropped as it comes
};

Match needMore() {
    return {true, 0, {}, false};
}
Match done(std::size_t length, std::string_view key = {}) {
    return {false, length, std::string(key), false};
}
Match overlong(std::size_t length) {
    return {false, length, {}, true};
}

// The bytes a sequence runs on with, and the final byte that ends it.
bool continuesSequence(unsigned char c) {
    return c >= 0x20 && c <= 0x3F;
}
bool endsSequence(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

bool between(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

struct KeyName {
    int code;  // a final byte, or the number of a "~" key
    std::string_view key;
};

constexpr std::string_view fn(std::size_t n) {
    return keys::FunctionKeys[n - 1];
}

// The finals that both CSI and SS3 use for the cursor block and F1-F4.
constexpr std::array<KeyName, 10> letterKeys = {{
    {'A', keys::Up},
    {'B', keys::Down},
    {'C', keys::Right},
    {'D', keys::Left},
    {'H', keys::Home},
    {'F', keys::End},
    {'P', fn(1)},
    {'Q', fn(2)},
    {'R', fn(3)},
    {'S', fn(4)},
}};

// VT220 "ESC [ n ~" keys by n, with gaps after F5 and F10; rxvt sends Home
// and End as 7 and 8.
constexpr std::array<KeyName, 20> tildeKeys = {{
    {1, keys::Home},     {2, keys::Insert}, {3, keys::Delete}, {4, keys::End}, {5, keys::PageUp},
    {6, keys::PageDown}, {7, keys::Home},   {8, keys::End},    {11, fn(1)},    {12, fn(2)},
    {13, fn(3)},         {14, fn(4)},       {15, fn(5)},       {17, fn(6)},    {18, fn(7)},
    {19, fn(8)},         {20, fn(9)},       {21, fn(10)},      {23, fn(11)},   {24, fn(12)},
}};

template <std::size_t N>
std::string lookUp(const std::array<KeyName, N>& table, int code) {
    for (const KeyName& k : table) {
        if (k.code == code) return std::string(k.key);
    }
    return {};
}

std::string letterKey(char final) {
    return lookUp(letterKeys, final);
}
std::string tildeKey(int n) {
    return lookUp(tildeKeys, n);
}

// The first parameter of a sequence, -1 when there is none; modifiers
// (";5" for Ctrl and so on) after it do not change the key.
int firstParameter(std::string_view params) {
    if (params.empty() || params[0] == ';') return -1;
    int n = 0;
    for (const char c : params) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 9999) return -2;
    }
    return n;
}

std::string csiKey(std::string_view params, bool intermediates, char final) {
    if (intermediates) return {};
    for (const char c : params) {
        // Private markers (<=>?) and sub-parameters are answers and reports,
        // not keys.
        if (!between(static_cast<unsigned char>(c), '0', '9') && c != ';') return {};
    }
    const int first = firstParameter(params);
    if (final == '~') return tildeKey(first);
    if (first == -1 || first == 1) return letterKey(final);
    return {};
}

// ESC [ ... : parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final
// 0x40-0x7E. The Linux console sends F1-F5 as ESC [ [ A-E.
Match matchCsi(std::string_view in) {
    if (in.size() < 3) return needMore();
    if (in[2] == '[') {
        if (in.size() < 4) return needMore();
        const auto c = static_cast<unsigned char>(in[3]);
        if (between(c, 'A', 'E')) return done(4, fn(static_cast<std::size_t>(c - 'A') + 1));
        return between(c, 0x20, 0x7E) ? done(4) : done(3);
    }
    bool intermediates = false;
    for (std::size_t i = 2; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (i >= MaxSequence) return overlong(i);
        if (between(c, 0x30, 0x3F) && !intermediates) continue;
        if (between(c, 0x20, 0x2F)) {
            intermediates = true;
            continue;
        }
        if (between(c, 0x40, 0x7E)) {
            return done(i + 1, csiKey(in.substr(2, i - 2), intermediates, static_cast<char>(c)));
        }
        // Not part of any sequence: drop what came before it and read it anew.
        return done(i);
    }
    return needMore();
}

// ESC O final, with modifier digits between on some terminals.
Match matchSs3(std::string_view in) {
    for (std::size_t i = 2; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (i >= MaxSequence) return overlong(i);
        if (between(c, 0x30, 0x3F)) continue;
        if (between(c, 0x40, 0x7E)) return done(i + 1, letterKey(static_cast<char>(c)));
        return done(i);
    }
    return needMore();
}

Match matchEscape(std::string_view in) {
    if (in.size() < 2) return needMore();
    if (in[1] == '[') return matchCsi(in);
    if (in[1] == 'O') return matchSs3(in);
    // Esc followed by anything else is Esc, and that byte starts the next key.
    return done(1, keys::Esc);
}

// A byte of 80-FF that is no part of a whole UTF-8 sequence is its CP437
// character, which is the byte itself: a CP437 caller's own key, sent through
// a board that took the line for UTF-8, or in a CP437 terminal simply a key.
Match loneByte(std::string_view in) {
    return done(1, in.substr(0, 1));
}

// Strict UTF-8: leads C2-F4, every continuation checked, overlong forms and
// surrogates refused. A broken sequence gives its lead as a lone byte; the
// bytes after it are read again, so nothing that followed is lost.
//
// In a UTF-8 terminal a whole sequence is its CP437 character, or nothing
// when it has none. In a CP437 terminal it is a key with two readings when
// it spells a CP437 character, and otherwise its bytes, one key each.
Match matchUtf8(std::string_view in, Encoding encoding) {
    const auto lead = static_cast<unsigned char>(in[0]);
    if (!between(lead, 0xC2, 0xF4)) return loneByte(in);
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    char32_t c = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= in.size()) return needMore();
        const auto b = static_cast<unsigned char>(in[k]);
        if (k == 1 ? !between(b, lo, hi) : !between(b, 0x80, 0xBF)) return loneByte(in);
        c = (c << 6) | (b & 0x3Fu);
    }
    const auto byte = cp437::fromUnicode(c);
    if (encoding == Encoding::Cp437) {
        if (!byte) return loneByte(in);
        return done(length, keys::twoReadings(static_cast<char>(*byte), in.substr(0, length)));
    }
    // What has no CP437 form cannot be typed into a CP437 text: dropped.
    return byte ? done(length, std::string(1, static_cast<char>(*byte))) : done(length);
}

}  // namespace

// ESC [ row ; column R, each number of one to five digits.
ReportScan scanReport(std::string_view in) {
    constexpr std::size_t MaxReportDigits = 5;
    if (in.empty() || in[0] != EscByte) return {};
    if (in.size() < 2) return {true, 0, {}};
    if (in[1] != '[') return {};
    std::array<int, 2> numbers{};
    std::size_t field = 0;
    std::size_t digits = 0;
    for (std::size_t i = 2; i < in.size(); ++i) {
        const char c = in[i];
        if (c >= '0' && c <= '9') {
            if (++digits > MaxReportDigits) return {};
            numbers[field] = numbers[field] * 10 + (c - '0');
        } else if (c == ';' && field == 0 && digits > 0) {
            field = 1;
            digits = 0;
        } else if (c == 'R' && field == 1 && digits > 0) {
            return {false, i + 1, {numbers[0], numbers[1]}};
        } else {
            return {};
        }
    }
    return {true, 0, {}};
}

KeyDecoder::KeyDecoder(Encoding encoding) : KeyDecoder(encoding, escapeTime(encoding)) {}

KeyDecoder::KeyDecoder(Encoding encoding, Millis escapeWait)
    : encoding_(encoding), escapeTime_(escapeWait) {}

KeyDecoder::Millis KeyDecoder::escapeTime(Encoding encoding) {
    return encoding == Encoding::Utf8 ? 50ms : 250ms;
}

void KeyDecoder::feed(std::string_view bytes, Millis now) {
    if (bytes.empty()) return;
    bytes = skipOverlong(bytes);
    pending_ += bytes;
    decode();
    // Each byte that arrives gives a split sequence a new chance to complete.
    if (pending()) pendingSince_ = now;
}

void KeyDecoder::tick(Millis now) {
    if (pending() && now - pendingSince_ >= escapeTime_) resolveTimedOut();
}

std::string_view KeyDecoder::skipOverlong(std::string_view bytes) {
    // Never stored: however long the sequence runs, it costs nothing here.
    while (skipping_ && !bytes.empty()) {
        const auto c = static_cast<unsigned char>(bytes[0]);
        if (continuesSequence(c) || endsSequence(c)) bytes.remove_prefix(1);
        // A byte that is no part of a sequence ends it and is read anew.
        if (!continuesSequence(c)) skipping_ = false;
    }
    return bytes;
}

Token KeyDecoder::take() {
    if (tokens_.empty()) return {outcome(), {}, {}};
    Token token = std::move(tokens_.front());
    tokens_.pop_front();
    return token;
}

Outcome KeyDecoder::outcome() const {
    if (!tokens_.empty()) return tokens_.front().outcome;
    return pending() ? Outcome::Waiting : Outcome::Nothing;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
    if (!pending()) return std::nullopt;
    return pendingSince_ + escapeTime_;
}

void KeyDecoder::useEncoding(Encoding encoding, Millis escapeWait) {
    encoding_ = encoding;
    escapeTime_ = escapeWait;
}

void KeyDecoder::dropWaiting() {
    pending_.clear();
    skipping_ = false;
    swallowAfterCr_ = false;
}

void KeyDecoder::decode() {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        const std::string_view in = std::string_view(pending_).substr(pos);
        const auto first = static_cast<unsigned char>(in[0]);
        Match m;
        if (first == EscByte) {
            const ReportScan report = scanReport(in);
            if (report.needMore) break;
            if (report.length > 0) {
                // Its reading as a key goes with it, for whoever sent no request.
                m = matchEscape(in.substr(0, report.length));
                tokens_.push_back({Outcome::Report, std::move(m.key), report.report});
                swallowAfterCr_ = false;
                pos += report.length;
                continue;
            }
            m = matchEscape(in);
        } else if (first == '\r') {
            m = done(1, keys::Enter);
        } else if (first == '\n' || first == '\0') {
            // Telnet sends Enter as CR LF or CR NUL, and a slow line may
            // bring the second byte late; a NUL on its own would look like
            // the start of an extended key, so it is no key at all.
            m = (first == '\0' || swallowAfterCr_) ? done(1) : done(1, keys::Enter);
        } else if (first == 0x7F || first == 0x08) {
            m = done(1, keys::Backspace);
        } else if (first >= 0x80) {
            m = matchUtf8(in, encoding_);
        } else {
            m = done(1, in.substr(0, 1));
        }
        if (m.needMore) break;
        swallowAfterCr_ = first == '\r';
        if (!m.key.empty()) tokens_.push_back({Outcome::Key, std::move(m.key), {}});
        pos += m.length;
        if (m.overlong) {
            skipping_ = true;
            const std::string_view rest = skipOverlong(std::string_view(pending_).substr(pos));
            pos = pending_.size() - rest.size();
        }
    }
    pending_.erase(0, pos);
}

void KeyDecoder::resolveTimedOut() {
    // A lone Esc is the Esc key; the start of an escape sequence that never
    // finished is dropped whole rather than leaked as stray characters. The
    // start of a UTF-8 sequence is lone bytes, each its CP437 character.
    if (pending_.size() == 1 && pending_[0] == EscByte) {
        tokens_.push_back({Outcome::Key, std::string(keys::Esc), {}});
    }
    if (!pending_.empty() && static_cast<unsigned char>(pending_[0]) >= 0x80) {
        for (const char b : pending_) tokens_.push_back({Outcome::Key, std::string(1, b), {}});
    }
    dropWaiting();
}

}  // namespace vx::ansi
