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

// A cursor position report (ESC [ row ; column R): the terminal's answer to
// a request, read by the same scanner as the keys.
struct CursorReport {
    int row = 0;
    int column = 0;
    bool operator==(const CursorReport&) const = default;
};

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
    // What they follow is never timed out first: bytes that were already
    // waiting belong to the sequence before them, however late they are read.
    // The caller ticks once it has found nothing more waiting.
    void feed(std::string_view bytes, Millis now);
    // Lets time pass: what has waited escapeTime since the last byte fed
    // resolves (a lone Esc is Esc).
    void tick(Millis now);

    // The next `count` cursor position reports are answers, not keys: they
    // go to takeReport(), however they are split and whatever comes around
    // them. A report that comes after its wait ended is still one, and is
    // dropped by whoever no longer waits for it.
    void expectReports(int count);
    std::optional<CursorReport> takeReport();
    // Until useEncoding(), bytes that are no report wait undecoded, so keys
    // typed before the terminal said what it is are read as what it is.
    void holdKeys();
    // How many undecoded bytes wait, so a flood can end the wait for reports.
    std::size_t heldBytes() const { return held_.size(); }
    // Decodes from here on in `encoding`, waiting `escapeWait` for the rest
    // of a sequence, the held bytes first. What is left over from the wait
    // for reports, a lone ESC too, is the start of one that was cut: not the
    // Esc key, and its rest, however late, is no keys either.
    void useEncoding(Encoding encoding, Millis escapeWait);
    // The oldest decoded key, or "" when none is ready.
    std::string next();
    bool hasKey() const { return !keys_.empty(); }
    // Bytes wait for more (a lone Esc, half a sequence) until deadline().
    bool pending() const { return !pending_.empty() || skipping_; }
    // When tick() resolves the bytes still pending; nullopt when none pend.
    std::optional<Millis> deadline() const;

  private:
    void decode();
    bool takeReportAt(std::string_view in, std::size_t& length);
    bool takeCutTail(std::string_view in, std::size_t& length);
    void resolveTimedOut();
    std::string_view skipOverlong(std::string_view bytes);

    Encoding encoding_;
    Millis escapeTime_;
    std::string pending_;          // bytes not yet a whole key
    Millis pendingSince_{0};       // when pending_ last grew
    bool skipping_ = false;        // inside a sequence too long for any key
    bool swallowAfterCr_ = false;  // a LF or NUL right after CR belongs to that Enter
    std::deque<std::string> keys_;
    int reportsExpected_ = 0;
    std::deque<CursorReport> reports_;
    bool holding_ = false;
    std::string held_;        // bytes that wait for the encoding
    bool cutReport_ = false;  // what pends began a report that the wait cut
    std::string cutPrefix_;   // that start, dropped: the report's rest may follow
};

}  // namespace vx::ansi
