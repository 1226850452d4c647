// The scenario table (scenarios.txt): whole runs that every edition must show
// alike. Each step's expectation comes from the core itself, which runs the
// same keys on the screen model, so no edition is measured against another's
// idea of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace vx::scenarios {

// A key as the table names it, as the key poll delivers it, and as a
// terminal (xterm, and xterm.js alike) sends it.
struct Key {
    std::string name;
    std::string core;
    std::string xterm;
};

// One screen as an edition must show it: every cell, and the cursor, whose
// place counts only while it shows.
struct Shot {
    console::Screen screen;
    bool cursorVisible = false;
    int cursorRow = 1;
    int cursorColumn = 1;
};

enum class StepKind : std::uint8_t {
    Keys,
    Sleep,
    Screen,
    Frames,
    Frame,
    End,
    Cursor,
    File,
    NoFile
};

struct Step {
    StepKind kind = StepKind::Keys;
    int line = 0;             // in the table, for messages
    std::string text;         // the table's own words for the step
    std::vector<Key> keys;    // Keys
    int number = 0;           // Frame: which one; Sleep: milliseconds (random ones already drawn)
    std::vector<Shot> shots;  // Screen, Frame, End: one; Frames: each in order
    std::string fileName;     // File
    std::string fileBytes;    // File: as the core wrote them
};

struct Scenario {
    std::string name;
    int line = 0;
    std::vector<Step> steps;
    // Edition ("terminal", "web", "windows") -> why it cannot run this case.
    std::vector<std::pair<std::string, std::string>> notOn;

    // Why `edition` cannot run this case, if it cannot.
    std::optional<std::string> skippedOn(const std::string& edition) const;
};

// Reads the table; random steps are drawn from `seed`, so a run can be
// repeated. Throws std::runtime_error with the table's line on a bad entry.
std::vector<Scenario> readTable(const std::string& path, std::uint64_t seed);

// Runs every scenario's keys through the core on the screen model, in a
// scratch directory of its own, and fills in each step's expectation.
// Throws std::runtime_error when the model cannot meet a step as written.
void expect(std::vector<Scenario>& table);

// The seed of this run: VX_SCENARIO_SEED when set, else a fresh one, drawn
// once per process.
std::uint64_t runSeed();

// The table as every edition holds itself against: read with this run's
// seed and expected by the core, worked out once per process.
const std::vector<Scenario>& expectedTable();

// The table as the editions read it: scenarios.txt beside this file.
std::string tablePath();

// The known differences (known_differences.txt): edition and case name ->
// why, printed by every run; such a case runs and reports, but does not fail.
struct KnownDifference {
    std::string edition;
    std::string scenario;
    std::string reason;
};
std::vector<KnownDifference> readKnownDifferences(const std::string& path);
std::string knownDifferencesPath();

// The first cell (or the cursor) where `shown` differs from `wanted`, in
// words; nullopt when they agree. `shown` is read back from an edition.
struct ShownCell {
    std::string glyph;  // UTF-8
    int fg = -1;
    int bg = -1;
};
struct ShownScreen {
    std::vector<ShownCell> cells;  // 25 x 80, row by row
    bool cursorVisible = false;
    int cursorRow = 0;
    int cursorColumn = 0;
};
// Whether a cell read back shows what the core holds: the glyph, and each
// colour where it can be seen.
bool agrees(const ShownCell& shown, const console::Cell& wanted);
std::optional<std::string> firstDifference(const ShownScreen& shown, const Shot& wanted,
                                           bool withCursor = true);
// The cells only, for the frames of an animation, where the cursor is hidden.
bool sameCells(const ShownScreen& shown, const Shot& wanted);

// A screen as 25 numbered rows of text, for failure messages.
std::string picture(const console::Screen& screen);

}  // namespace vx::scenarios
