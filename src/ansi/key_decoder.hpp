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

// What the bytes at the start of `in` are as a cursor position report: the
// start of one (needMore), one of `length` bytes, or none (length 0).
struct ReportScan {
    bool needMore = false;
    std::size_t length = 0;
    CursorReport report;
};
ReportScan scanReport(std::string_view in);

// What the decoder has: a key, a cursor report, bytes that wait for more
// (until deadline()), or nothing at all.
enum class Outcome { Key, Report, Waiting, Nothing };

struct Token {
    Outcome outcome = Outcome::Nothing;
    // The key; for a report, what the same bytes are when typed ("" when
    // nothing: ESC [ 1 ; 2 R is both a report and Shift+F3). Only whoever
    // sent a request knows which it is.
    std::string key;
    CursorReport report;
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
    // Decodes from here on in `encoding`, waiting `escapeWait`.
    void useEncoding(Encoding encoding, Millis escapeWait);

    // The oldest token, or Waiting / Nothing when there is none.
    Token take();
    // What take() would answer.
    Outcome outcome() const;

    // When tick() resolves the bytes still waiting; nullopt when none wait.
    std::optional<Millis> deadline() const;
    // The bytes that wait for more; they are dropped, as if they never came,
    // by dropWaiting().
    std::string_view waiting() const { return pending_; }
    void dropWaiting();

  private:
    bool pending() const { return !pending_.empty() || skipping_; }
    void decode();
    void resolveTimedOut();
    std::string_view skipOverlong(std::string_view bytes);

    Encoding encoding_;
    Millis escapeTime_;
    std::string pending_;          // bytes not yet a whole key
    Millis pendingSince_{0};       // when pending_ last grew
    bool skipping_ = false;        // inside a sequence too long for any key
    bool swallowAfterCr_ = false;  // a LF or NUL right after CR belongs to that Enter
    std::deque<Token> tokens_;
};

}  // namespace vx::ansi
