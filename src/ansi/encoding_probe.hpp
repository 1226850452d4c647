// Which encoding the terminal decodes, asked of the terminal itself: one
// character whose UTF-8 form is two bytes goes out between two cursor
// position requests. A UTF-8 terminal moves the cursor one column, an 8-bit
// one (a BBS caller's CP437 terminal) two. REP after it tells whether the
// terminal repeats. Pure: the terminal does the I/O.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"

namespace vx::ansi {

using console::Encoding;
using Millis = std::chrono::milliseconds;

// How long the terminal has to answer. A local terminal answers in well
// under a millisecond; a caller behind a slow line that takes longer is
// served by the locale, as when nothing answers.
inline constexpr Millis ProbeLimit{300};

// Save the cursor, report it, the probe character, report it again.
std::string_view probeRequest();

// Reads the terminal's answer out of whatever comes back while the probe
// waits: two position reports, and the keys typed before and among them.
class ProbeReply {
  public:
    // Bytes read while the probe waits, as they came (split anywhere).
    void feed(std::string_view bytes);
    // Both position reports have come.
    bool complete() const { return reports_.size() == 2; }
    // UTF-8 or CP437 as the two reports tell; nullopt when they tell neither.
    std::optional<Encoding> encoding() const;
    // The terminal repeats the last character (REP, ESC [ n b).
    bool repeats() const;
    // The bytes that were no report, oldest first, for the key decoder; a
    // report begun but not finished when the wait ends is keys too.
    std::string takeKeys();
    // How many key bytes wait, so a flood can end the wait.
    std::size_t keyBytes() const { return keys_.size() + held_.size(); }
    // What erases the probe character and puts the cursor back.
    std::string cleanup() const;

  private:
    struct Position {
        int row;
        int column;
    };
    void take(char byte);
    std::optional<int> moved() const;
    std::optional<Position> report() const;
    bool mayBeReport() const;

    std::string held_;  // the start of what may be a report
    std::string keys_;
    std::vector<Position> reports_;
};

// The terminal's answer wins; the locale decides when there is none.
Encoding chooseEncoding(std::optional<Encoding> answer, Encoding locale);

// How long a lone Esc waits for the rest of a key: four round trips of the
// line as the probe measured it, at least 50 ms and at most 400 ms; without a
// measurement, what the encoding suggests.
Millis chooseEscapeWait(std::optional<Millis> roundTrip, Encoding encoding);

}  // namespace vx::ansi
