#include "ansi/encoding_probe.hpp"

#include <algorithm>

#include "ansi/key_decoder.hpp"
#include "ansi/sequences.hpp"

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
constexpr std::string_view Cent = "\xC2\xA2";

std::string request() {
    std::string out(decsc());
    out += dsrCursor();
    out += Cent;
    appendRep(out, 2);
    out += dsrCursor();
    return out;
}

}  // namespace

std::string_view probeRequest() {
    static const std::string bytes = request();
    return bytes;
}

ProbeAnswer readProbeAnswer(const std::vector<CursorReport>& reports, Millis roundTrip) {
    ProbeAnswer answer;
    if (reports.size() != 2) return answer;
    answer.roundTrip = roundTrip;
    // 1 for UTF-8, 2 for 8 bits, two more each where the terminal repeats;
    // another row, no move or more tells nothing (the right margin).
    const int columns = reports[1].column - reports[0].column;
    if (reports[0].row != reports[1].row || columns < 1 || columns > 4) return answer;
    answer.moved = columns;
    answer.encoding = columns % 2 == 1 ? Encoding::Utf8 : Encoding::Cp437;
    answer.repeats = columns >= 3;
    return answer;
}

std::string probeCleanup(const ProbeAnswer& answer) {
    std::string out(decrc());
    out.append(static_cast<std::size_t>(answer.moved.value_or(4)), ' ');
    out += decrc();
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
