// Terminal bytes -> keys as the key poll delivers them. Pure: it is fed bytes
// and the time they came, so a sequence split over several reads (telnet does
// that) decodes the same as one read, and its tests run on virtual time.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace vx::ansi {

using console::Encoding;
namespace cp437 = console::cp437;
namespace keys = console::keys;

class KeyDecoder {
  public:
    using Millis = std::chrono::milliseconds;

    // Waits escapeTime(encoding) for the rest of a sequence.
    explicit KeyDecoder(Encoding encoding);
    // Waits `escapeWait`: the line's own, where it has been measured.
    KeyDecoder(Encoding encoding, Millis escapeWait);

    // How long an incomplete sequence (a lone Esc above all) waits for its
    // next byte when nothing is known of the line. CP437 callers come over a
    // network that may split sequences.
    static Millis escapeTime(Encoding encoding);

    // Takes the bytes read at `now` (any clock, as long as it only goes up).
    void feed(std::string_view bytes, Millis now);
    // Lets time pass: what has waited escapeTime resolves (a lone Esc is Esc).
    void tick(Millis now);
    // The oldest decoded key, or "" when none is ready.
    std::string next();
    bool hasKey() const { return !keys_.empty(); }
    // Bytes wait for more (a lone Esc, half a sequence) until deadline().
    bool pending() const { return !pending_.empty() || skipping_; }
    // When tick() resolves the bytes still pending; nullopt when none pend.
    std::optional<Millis> deadline() const;

  private:
    void decode();
    void resolveTimedOut();
    std::string_view skipOverlong(std::string_view bytes);

    Encoding encoding_;
    Millis escapeTime_;
    std::string pending_;          // bytes not yet a whole key
    Millis pendingSince_{0};       // when pending_ last grew
    bool skipping_ = false;        // inside a sequence too long for any key
    bool swallowAfterCr_ = false;  // a LF or NUL right after CR belongs to that Enter
    std::deque<std::string> keys_;
};

}  // namespace vx::ansi
