// Any bytes, split anywhere and spread over any times: the decoder never
// crashes, holds back only a bounded tail, gives only well-formed keys, and
// gives the same keys however the bytes were split. Text bytes alone (no
// Esc, Enter or Backspace among them) decode by the two encoding rules:
// nothing typed in a CP437 terminal is lost, and a byte that belongs to no
// whole UTF-8 sequence is its CP437 character in a UTF-8 terminal. While it
// waits for the encoding probe's reports, it takes at most the two it was
// asked for, and what it held decodes to well-formed keys once told the
// encoding, with nothing left pending for ever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi/key_decoder.hpp"
#include "ansi/terminal_input.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace {

using vx::ansi::KeyDecoder;
using vx::ansi::Outcome;
using vx::ansi::TerminalInput;
using vx::ansi::Token;
using vx::console::Encoding;
namespace cp437 = vx::console::cp437;
namespace keys = vx::console::keys;
using Keys = std::vector<std::string>;

void require(bool holds) {
    if (!holds) std::abort();
}

// A key is one byte, NUL and a scan code, or, in a CP437 terminal only, a
// CP437 character followed by the UTF-8 bytes that spell it.
void checkKey(const std::string& key, Encoding encoding) {
    if (key.size() == 1 && key[0] != '\0') return;
    if (key.size() == 2 && key[0] == '\0') return;
    const auto both = keys::readings(key);
    require(encoding == Encoding::Cp437 && both.has_value());
    require(cp437::toUtf8(std::string(1, both->character)) == both->bytes);
    require(both->bytes.size() >= 2);
}

// Reports read as what they are typed: nothing here asked for one.
Keys drain(KeyDecoder& decoder, Encoding encoding) {
    Keys keys;
    for (Token token = decoder.take();
         token.outcome == Outcome::Key || token.outcome == Outcome::Report;
         token = decoder.take()) {
        if (token.key.empty()) continue;
        checkKey(token.key, encoding);
        keys.push_back(std::move(token.key));
    }
    return keys;
}

// Keys only; the reports are counted by the caller before.
Keys drain(TerminalInput& input, Encoding encoding) {
    Keys keys;
    while (input.outcome() == Outcome::Key) {
        Token token = input.take();
        checkKey(token.key, encoding);
        keys.push_back(std::move(token.key));
    }
    return keys;
}

Keys decodeWhole(std::string_view bytes, Encoding encoding) {
    KeyDecoder decoder(encoding);
    decoder.feed(bytes, KeyDecoder::Millis{0});
    decoder.tick(KeyDecoder::Millis{1000});
    return drain(decoder, encoding);
}

// The whole UTF-8 sequence at the start of `in`: its length and character,
// or a length of 0. Written from the definition (shortest form, at most
// U+10FFFF, no surrogates), not as the decoder reads it.
std::pair<std::size_t, char32_t> wholeSequence(std::string_view in) {
    const auto lead = static_cast<unsigned char>(in[0]);
    const std::size_t n = lead >= 0xF8   ? 0
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    if (n == 0 || in.size() < n) return {0, 0};
    char32_t c = lead & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(in[k]);
        if ((b & 0xC0u) != 0x80u) return {0, 0};
        c = (c << 6) | (b & 0x3Fu);
    }
    constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < shortest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {n, c};
}

// The keys text bytes give by the encoding rules.
Keys expectedFromText(std::string_view text, Encoding encoding) {
    Keys keys;
    for (std::size_t i = 0; i < text.size();) {
        const auto [length, c] = wholeSequence(text.substr(i));
        if (length == 0) {
            keys.emplace_back(1, text[i++]);  // ASCII, or a lone byte's CP437 character
            continue;
        }
        const auto byte = cp437::fromUnicode(c);
        if (encoding == Encoding::Utf8) {
            if (byte) keys.emplace_back(1, static_cast<char>(*byte));
            i += length;
        } else if (byte) {
            keys.push_back(keys::twoReadings(static_cast<char>(*byte), text.substr(i, length)));
            i += length;
        } else {
            keys.emplace_back(1, text[i++]);  // its bytes, one key each
        }
    }
    return keys;
}

bool isText(unsigned char b) {
    return b != 0x1b && b != '\r' && b != '\n' && b != '\0' && b != 0x08 && b != 0x7f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the encoding; the others come in chunks whose
    // length and delay are taken from the input too.
    const Encoding encoding = (data[0] & 1) != 0 ? Encoding::Cp437 : Encoding::Utf8;
    KeyDecoder decoder(encoding);
    KeyDecoder::Millis now{0};
    std::string all;
    Keys chunked;
    std::size_t i = 1;
    while (i < size) {
        const std::size_t chunk = 1 + data[i] % 8;
        // At most 31 ms between chunks, within either encoding's wait: the
        // bytes make whole keys as if they had come at once.
        now += KeyDecoder::Millis{data[i] >> 3};
        ++i;
        const std::size_t n = chunk < size - i ? chunk : size - i;
        const std::string_view bytes(reinterpret_cast<const char*>(data + i), n);
        decoder.feed(bytes, now);
        all += bytes;
        i += n;
        for (std::string& key : drain(decoder, encoding)) chunked.push_back(std::move(key));
    }
    const auto deadline = decoder.deadline();
    require(!deadline || *deadline <= now + KeyDecoder::escapeTime(encoding));
    decoder.tick(now + KeyDecoder::Millis{1000});
    for (std::string& key : drain(decoder, encoding)) chunked.push_back(std::move(key));
    require(!decoder.deadline());  // nothing stays pending for ever
    require(chunked == decodeWhole(all, encoding));

    std::string text;
    for (const char b : all) {
        if (isText(static_cast<unsigned char>(b))) text += b;
    }
    require(decodeWhole(text, encoding) == expectedFromText(text, encoding));

    // The same bytes while the probe waits, told the encoding halfway.
    const Encoding other = encoding == Encoding::Utf8 ? Encoding::Cp437 : Encoding::Utf8;
    TerminalInput probing(other, KeyDecoder::escapeTime(other));
    probing.holdKeys();
    probing.expectReports(2);
    int reports = 0;
    bool told = false;
    for (std::size_t at = 0; at < all.size(); at += 5) {
        if (!told && at >= all.size() / 2) {
            probing.useEncoding(encoding, KeyDecoder::escapeTime(encoding));
            told = true;
        }
        probing.feed(std::string_view(all).substr(at, 5), KeyDecoder::Millis{0});
        for (; probing.outcome() == Outcome::Report; probing.take()) ++reports;
        drain(probing, encoding);
    }
    if (!told) probing.useEncoding(encoding, KeyDecoder::escapeTime(encoding));
    probing.tick(KeyDecoder::Millis{1000});
    for (; probing.outcome() == Outcome::Report; probing.take()) ++reports;
    drain(probing, encoding);
    require(reports <= 2);
    require(!probing.deadline());
    return 0;
}
