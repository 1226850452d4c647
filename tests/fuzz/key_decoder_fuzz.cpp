// Any bytes, split anywhere and spread over any times: the decoder never
// crashes, holds back only a bounded tail, and gives only well-formed keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ansi/key_decoder.hpp"

namespace {

using vx::ansi::KeyDecoder;
using vx::console::Encoding;

// A key is one byte, or NUL and a scan code.
void checkKey(const std::string& key) {
    const bool single = key.size() == 1 && key[0] != '\0';
    const bool extended = key.size() == 2 && key[0] == '\0';
    if (!single && !extended) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the encoding; the others come in chunks whose
    // length and delay are taken from the input too.
    const Encoding encoding = (data[0] & 1) != 0 ? Encoding::Cp437 : Encoding::Utf8;
    KeyDecoder decoder(encoding);
    KeyDecoder::Millis now{0};
    std::size_t i = 1;
    while (i < size) {
        const std::size_t chunk = 1 + data[i] % 8;
        now += KeyDecoder::Millis{data[i] >> 3};
        ++i;
        const std::size_t n = chunk < size - i ? chunk : size - i;
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
        i += n;
        for (std::string key = decoder.next(); !key.empty(); key = decoder.next()) checkKey(key);
    }
    const auto deadline = decoder.deadline();
    if (deadline && *deadline > now + KeyDecoder::escapeTime(encoding)) std::abort();
    decoder.tick(now + KeyDecoder::Millis{1000});
    for (std::string key = decoder.next(); !key.empty(); key = decoder.next()) checkKey(key);
    if (decoder.deadline()) std::abort();  // nothing stays pending for ever
    return 0;
}
