// Which encoding the terminal decodes, asked of the terminal itself: one
// character whose UTF-8 form is two bytes goes out between two cursor
// position requests. A UTF-8 terminal moves the cursor one column, an 8-bit
// one (a BBS caller's CP437 terminal) two. REP after it tells whether the
// terminal repeats. Pure: the terminal does the I/O, and its key decoder
// reads the reports.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/key_decoder.hpp"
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

// What the terminal said of itself when asked.
struct ProbeAnswer {
    std::optional<Encoding> encoding;  // nullopt: no answer that tells
    std::optional<Millis> roundTrip;   // from the request to the last report
    bool repeats = false;              // the terminal knows REP
    std::optional<int> moved;          // columns the probe took, when known
};

// The answer in the two position reports that came back (fewer: none that
// tells), the second `roundTrip` after the request.
ProbeAnswer readProbeAnswer(const std::vector<CursorReport>& reports, Millis roundTrip);

// What erases the probe's characters and puts the cursor back: as many
// cells as the probe took, the most it may take when that is not known.
std::string probeCleanup(const ProbeAnswer& answer);

// The terminal's answer wins; the locale decides when there is none.
Encoding chooseEncoding(std::optional<Encoding> answer, Encoding locale);

// How long a lone Esc waits for the rest of a key: four round trips of the
// line as the probe measured it, at least 50 ms and at most 400 ms; without a
// measurement, what the encoding suggests.
Millis chooseEscapeWait(std::optional<Millis> roundTrip, Encoding encoding);

}  // namespace vx::ansi
