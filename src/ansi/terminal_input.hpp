// What the terminal sends, split in two: the keys typed, and the answers to
// the cursor position requests this program sent (the encoding probe's, the
// frame pacer's). Only the side that asked knows how many answers are owed,
// so it is here, not in the decoder, that an ESC [ 1 ; 2 R is an answer
// rather than Shift+F3. Pure, on the caller's clock, like the decoder.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "ansi/key_decoder.hpp"

namespace vx::ansi {

class TerminalInput {
  public:
    using Millis = KeyDecoder::Millis;

    TerminalInput(Encoding encoding, Millis escapeWait)
        : decoder_(encoding, escapeWait), escapeWait_(escapeWait) {}

    // The next `count` cursor position reports are answers, not keys,
    // however they are split and whatever comes around them. One that comes
    // after its wait ended is still one, and is dropped by whoever no longer
    // waits for it.
    void expectReports(int count) { owed_ += count; }
    int reportsOwed() const { return owed_; }

    // Until useEncoding(), bytes that are no report wait undecoded, so keys
    // typed before the terminal said what it is are read as what it is.
    void holdKeys() { holding_ = true; }
    // How many undecoded bytes wait, so a flood can end the wait for reports.
    std::size_t heldBytes() const { return held_.size(); }
    // Decodes from here on in `encoding`, waiting `escapeWait` for the rest
    // of a sequence, the held bytes first. What is left over from the wait
    // for reports, a lone ESC too, is the start of one that was cut: not the
    // Esc key, and its rest, however late, is no keys either.
    void useEncoding(Encoding encoding, Millis escapeWait);

    // As the decoder's: the bytes read at `now`, and time passing.
    void feed(std::string_view bytes, Millis now);
    void tick(Millis now);
    std::optional<Millis> deadline() const;

    // The oldest answer owed, before any key; then the oldest key. Waiting
    // or Nothing when neither is ready.
    Token take();
    Outcome outcome() const;

  private:
    void holdReports(std::string_view bytes);
    // What is left of `bytes` once the rest of a cut report is dropped;
    // nullopt while they may still be that rest.
    std::optional<std::string> afterCutRest(std::string_view bytes, Millis now);
    void sort();

    KeyDecoder decoder_;
    Millis escapeWait_;
    int owed_ = 0;
    std::deque<CursorReport> reports_;
    std::deque<std::string> keys_;
    bool holding_ = false;
    std::string held_;        // bytes that wait for the encoding
    std::string heldTail_;    // the start of a report, while holding
    Millis lastByte_{0};      // when the last bytes came
    bool cutReport_ = false;  // what waits in the decoder began a report the wait cut
    std::string cutPrefix_;   // that start, dropped: the report's rest may follow
    std::string cutRest_;     // what came since, while it may still be that rest
    Millis cutRestSince_{0};
};

}  // namespace vx::ansi
