// Writes the scenario table with the core's expectations as JSON, for the
// editions whose runner is no C++ program (the web page's, under node).
// Usage: scenario_expect OUT.json   (VX_SCENARIO_SEED picks the random steps)
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "scenarios/scenario.hpp"
#include "unit/support/colour_order.hpp"

namespace {

using vx::console::Screen;
using vx::scenarios::Scenario;
using vx::scenarios::Shot;
using vx::scenarios::Step;
using vx::scenarios::StepKind;

std::string quoted(const std::string& utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

constexpr const char* kHex = "0123456789abcdef";

// 25 rows of glyphs; each cell's colours as one hex digit, "." where the
// colour cannot be seen (a blank's foreground, a full block's background).
std::string shotJson(const Shot& shot) {
    std::string rows = "[";
    std::string fg;
    std::string bg;
    for (int r = 1; r <= Screen::Rows; ++r) {
        std::string text;
        for (int c = 1; c <= Screen::Columns; ++c) {
            const vx::console::Cell& cell = shot.screen.cell(r, c);
            vx::console::cp437::appendUtf8(text, cell.ch == 0 ? ' ' : cell.ch);
            const bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
            fg += blank ? '.' : kHex[static_cast<int>(cell.fg)];
            bg += cell.ch == 0xDB ? '.' : kHex[static_cast<int>(cell.bg)];
        }
        rows += (r > 1 ? "," : "") + quoted(text);
    }
    rows += "]";
    return "{\"rows\":" + rows + ",\"fg\":" + quoted(fg) + ",\"bg\":" + quoted(bg) +
           ",\"cursor\":[" + (shot.cursorVisible ? "true" : "false") + "," +
           std::to_string(shot.cursorRow) + "," + std::to_string(shot.cursorColumn) + "]}";
}

std::string hexBytes(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

std::string stepJson(const Step& step) {
    static constexpr const char* kinds[] = {"keys", "sleep",  "screen", "frames", "frame",
                                            "end",  "cursor", "file",   "nofile"};
    std::string out = R"({"kind":")" + std::string(kinds[static_cast<int>(step.kind)]) +
                      R"(","line":)" + std::to_string(step.line) + R"(,"text":)" +
                      quoted(step.text);
    if (step.kind == StepKind::Keys) {
        std::string bytes;
        for (const auto& key : step.keys) bytes += key.xterm;
        out += ",\"bytes\":" + quoted(bytes);
    }
    if (step.kind == StepKind::Sleep) out += ",\"ms\":" + std::to_string(step.number);
    if (!step.shots.empty()) {
        out += ",\"shots\":[";
        for (std::size_t i = 0; i < step.shots.size(); ++i) {
            out += (i > 0 ? "," : "") + shotJson(step.shots[i]);
        }
        out += "]";
    }
    if (step.kind == StepKind::File) {
        out += R"(,"name":)" + quoted(step.fileName) + R"(,"bytes":")" + hexBytes(step.fileBytes) +
               "\"";
    }
    return out + "}";
}

std::string tableJson(const std::vector<Scenario>& table, std::uint64_t seed) {
    std::string out = "{\"seed\":" + std::to_string(seed) + ",\"pcFromAnsi\":[";
    for (std::size_t i = 0; i < vx::testing::pcFromAnsi.size(); ++i) {
        out += (i > 0 ? "," : "") + std::to_string(vx::testing::pcFromAnsi[i]);
    }
    out += "],\"cases\":[";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Scenario& s = table[i];
        out += std::string(i > 0 ? ",\n" : "\n") + "{\"name\":" + quoted(s.name) + ",\"notOn\":{";
        for (std::size_t n = 0; n < s.notOn.size(); ++n) {
            out += (n > 0 ? "," : "") + quoted(s.notOn[n].first) + ":" + quoted(s.notOn[n].second);
        }
        out += "},\"steps\":[";
        for (std::size_t n = 0; n < s.steps.size(); ++n) {
            out += (n > 0 ? "," : "") + stepJson(s.steps[n]);
        }
        out += "]}";
    }
    out += "],\"known\":[";
    const auto known = vx::scenarios::readKnownDifferences(vx::scenarios::knownDifferencesPath());
    for (std::size_t i = 0; i < known.size(); ++i) {
        out += std::string(i > 0 ? "," : "") + "{\"edition\":" + quoted(known[i].edition) +
               ",\"scenario\":" + quoted(known[i].scenario) +
               ",\"reason\":" + quoted(known[i].reason) + "}";
    }
    return out + "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.json\n", argv[0]);
        return 2;
    }
    try {
        const std::uint64_t seed = vx::scenarios::runSeed();
        const std::vector<Scenario>& table = vx::scenarios::expectedTable();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << tableJson(table, seed);
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        std::printf("%zu scenarios, seed %llu, written to %s\n", table.size(),
                    static_cast<unsigned long long>(seed), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
