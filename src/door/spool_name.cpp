#include "door/spool_name.hpp"

#include <array>
#include <cstdio>

namespace vx::door {

namespace {

bool isAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string spoolStamp(std::chrono::sys_seconds time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d%02u%02uT%02d%02d%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text.data();
}

std::string spoolNamePart(std::string_view text) {
    std::string out;
    for (const char c : text) out += isAlnum(c) ? c : '_';
    return out.empty() ? "_" : out;
}

std::string spoolNode(std::optional<std::string_view> node) {
    std::string kept;
    for (const char c : node.value_or("")) {
        if ((isAlnum(c) || c == '_') && kept.size() < 16) kept += c;
    }
    return kept.empty() ? "none" : "n" + kept;
}

std::string spoolFileName(std::string_view stem, unsigned n) {
    // Appended piece by piece: g++ 12 at -O2 warns falsely (-Wrestrict) on
    // "." + a string temporary here.
    std::string name(stem);
    if (n > 0) {
        name += '.';
        name += std::to_string(n);
    }
    name += "-vxri.app";
    return name;
}

}  // namespace vx::door
