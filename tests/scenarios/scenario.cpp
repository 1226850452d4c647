#include "scenarios/scenario.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "unit/support/platform_files.hpp"

namespace vx::scenarios {
namespace {

namespace fs = std::filesystem;
namespace keys = console::keys;
using console::Screen;

[[noreturn]] void tableError(int line, const std::string& what) {
    throw std::runtime_error("scenarios.txt:" + std::to_string(line) + ": " + what);
}

struct NamedKey {
    std::string_view name;
    std::string_view core;
    std::string_view xterm;
};
constexpr NamedKey namedKeys[] = {
    {"Enter", keys::Enter, "\r"},     {"Esc", keys::Esc, "\x1b"},
    {"Tab", keys::Tab, "\t"},         {"Backspace", keys::Backspace, "\x7f"},
    {"Up", keys::Up, "\x1b[A"},       {"Down", keys::Down, "\x1b[B"},
    {"Right", keys::Right, "\x1b[C"}, {"Left", keys::Left, "\x1b[D"},
    {"Home", keys::Home, "\x1b[H"},   {"F1", keys::F1, "\x1bOP"},
};

// One UTF-8 character from `text`, advancing it.
char32_t takeUtf8(std::string_view& text, int line) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() < length) tableError(line, "broken UTF-8");
    char32_t c = length == 1 ? lead : static_cast<char32_t>(lead & (0x3F >> (length - 1)));
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    text.remove_prefix(length);
    return c;
}

void appendText(std::vector<Key>& out, std::string_view text, int line) {
    while (!text.empty()) {
        const std::string_view before = text;
        const char32_t c = takeUtf8(text, line);
        const auto byte = console::cp437::fromUnicode(c);
        if (!byte) tableError(line, "a character without a CP437 form");
        const std::string utf8(before.substr(0, before.size() - text.size()));
        out.push_back({utf8, std::string(1, static_cast<char>(*byte)), utf8});
    }
}

std::vector<Key> parseKeys(std::string_view words, int line) {
    std::vector<Key> out;
    while (true) {
        while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
        if (words.empty()) return out;
        if (words.front() == '"') {
            const std::size_t close = words.find('"', 1);
            if (close == std::string_view::npos) tableError(line, "an unclosed quote");
            appendText(out, words.substr(1, close - 1), line);
            words.remove_prefix(close + 1);
            continue;
        }
        std::string_view word = words.substr(0, words.find(' '));
        words.remove_prefix(word.size());
        int times = 1;
        if (const std::size_t star = word.find('*'); star != std::string_view::npos) {
            times = std::stoi(std::string(word.substr(star + 1)));
            word = word.substr(0, star);
        }
        const auto* named = std::find_if(std::begin(namedKeys), std::end(namedKeys),
                                         [&](const NamedKey& k) { return k.name == word; });
        if (named == std::end(namedKeys)) tableError(line, "no key named " + std::string(word));
        for (int i = 0; i < times; ++i) {
            out.push_back(
                {std::string(named->name), std::string(named->core), std::string(named->xterm)});
        }
    }
}

// "A..B" drawn from `random`, or a plain number.
int number(std::string_view words, std::mt19937_64& random, int line) {
    try {
        if (words.starts_with("random ")) {
            words.remove_prefix(7);
            const std::size_t dots = words.find("..");
            if (dots == std::string_view::npos) tableError(line, "random wants A..B");
            const int low = std::stoi(std::string(words.substr(0, dots)));
            const int high = std::stoi(std::string(words.substr(dots + 2)));
            return std::uniform_int_distribution<int>(low, high)(random);
        }
        return std::stoi(std::string(words));
    } catch (const std::logic_error&) {
        tableError(line, "not a number: " + std::string(words));
    }
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// ---- the model -------------------------------------------------------------

// Thrown when the table's keys end while the program still waits for one.
struct KeysEnd {};
// A step the model cannot meet. Not a std::exception, so that the program's
// own error trap lets it through.
struct ModelFailure {
    int line;
    std::string what;
};

// The core on the screen model, fed the table's keys step by step: the keys
// after a checkpoint are released only once the model has met it, as a
// runner types them only once the edition shows it.
class ModelRun : public console::KeySource, public console::Display, public console::Pacer {
  public:
    using Step = scenarios::Step;  // not the pacer's step length
    explicit ModelRun(Scenario& scenario) : scenario_(scenario) {}

    void run() {
        try {
            release();
            try {
                app::runProgram(console_, files_);
            } catch (const console::ProgramEnd&) {
                ended();
            } catch (const KeysEnd&) {
            }
            if (next_ < scenario_.steps.size()) {
                fail(scenario_.steps[next_], "the model never got here");
            }
        } catch (const ModelFailure& failure) {
            tableError(failure.line, failure.what);
        }
    }

    std::string pollKey() override {
        if (!queue_.empty()) return take();
        if (pending() != nullptr && pending()->kind == StepKind::Screen) {
            fail(*pending(), "the program animates here; use a frame step");
        }
        if (++idlePolls_ > 100000) fail(*pendingOrLast(), "the model never met this step");
        return {};
    }

    std::string waitKey() override {
        while (queue_.empty()) {
            Step* step = pending();
            if (step == nullptr) throw KeysEnd{};
            if (step->kind != StepKind::Screen) {
                fail(*step, "the program waits for a key here; use a screen step");
            }
            reach(last_);
        }
        return take();
    }

    void present(const Screen& screen) override {
        last_ = screen;
        if (recording_ != nullptr &&
            (recording_->shots.empty() || !sameScreen(recording_->shots.back().screen, screen))) {
            recording_->shots.push_back(shot(screen));
        }
        Step* step = pending();
        if (step != nullptr && step->kind == StepKind::Frame && queue_.empty() &&
            ++framesSinceKeys_ == step->number) {
            reach(screen);
        }
    }

    void pause(int) override {}

  private:
    static bool sameScreen(const Screen& a, const Screen& b) {
        for (int r = 1; r <= Screen::Rows; ++r) {
            for (int c = 1; c <= Screen::Columns; ++c) {
                if (!(a.cell(r, c) == b.cell(r, c))) return false;
            }
        }
        return a.cursorShape().visible == b.cursorShape().visible &&
               (!a.cursorShape().visible || (a.shownCursorRow() == b.shownCursorRow() &&
                                             a.shownCursorColumn() == b.shownCursorColumn()));
    }

    static Shot shot(const Screen& screen) {
        return {screen, screen.cursorShape().visible, screen.shownCursorRow(),
                screen.shownCursorColumn()};
    }

    [[noreturn]] void fail(const Step& step, const std::string& what) const {
        throw ModelFailure{step.line,
                           "\"" + step.text + "\" in \"" + scenario_.name + "\": " + what};
    }

    Step* pending() { return next_ < scenario_.steps.size() ? &scenario_.steps[next_] : nullptr; }
    Step* pendingOrLast() { return pending() != nullptr ? pending() : &scenario_.steps.back(); }

    std::string take() {
        std::string key = std::move(queue_.front());
        queue_.pop_front();
        framesSinceKeys_ = 0;
        idlePolls_ = 0;
        return key;
    }

    // Takes the steps from the next one on: keys are queued, up to the next
    // step that the model has to meet.
    void release() {
        for (; next_ < scenario_.steps.size(); ++next_) {
            Step& step = scenario_.steps[next_];
            if (step.kind == StepKind::Keys) {
                for (const Key& key : step.keys) queue_.push_back(key.core);
            } else if (step.kind == StepKind::Frames) {
                recording_ = &step;
            } else if (step.kind != StepKind::Sleep) {
                return;
            }
        }
    }

    void reach(const Screen& screen) {
        Step& step = scenario_.steps[next_];
        step.shots.push_back(shot(screen));
        recording_ = nullptr;
        framesSinceKeys_ = 0;
        ++next_;
        release();
    }

    void ended() {
        Step* step = pending();
        if (step == nullptr || step->kind != StepKind::End) {
            fail(*pendingOrLast(), "the program ended before this step");
        }
        Shot last = shot(console_.screen());
        last.cursorVisible = true;
        last.cursorRow = std::min(console::lastUsedRow(last.screen) + 1, Screen::Rows);
        last.cursorColumn = 1;
        step->shots.push_back(last);
        recording_ = nullptr;
        ++next_;
        for (; next_ < scenario_.steps.size(); ++next_) {
            Step& after = scenario_.steps[next_];
            if (after.kind == StepKind::Cursor) {
                after.shots.push_back(last);
            } else if (after.kind == StepKind::File) {
                const std::optional<std::string> bytes = readIfAlone(after.fileName);
                if (!bytes) fail(after, "the model wrote no such file, or more than one");
                after.fileBytes = *bytes;
            } else if (after.kind == StepKind::NoFile) {
                if (!fs::is_empty(fs::current_path())) fail(after, "the model wrote a file");
            } else {
                fail(after, "only cursor, file or nofile can follow the end");
            }
        }
    }

    static std::optional<std::string> readIfAlone(const std::string& utf8Name) {
        std::vector<fs::path> files(fs::directory_iterator(fs::current_path()), {});
        const fs::path name(std::u8string(utf8Name.begin(), utf8Name.end()));
        if (files.size() != 1 || files[0].filename() != name) return std::nullopt;
        std::ifstream in(files[0], std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Scenario& scenario_;
    console::Console console_{*this, *this, *this, console::Encoding::Utf8};
    testing::PlatformFiles files_;  // the files go to the scratch directory
    std::size_t next_ = 0;
    std::deque<std::string> queue_;
    Step* recording_ = nullptr;
    Screen last_;
    int framesSinceKeys_ = 0;
    int idlePolls_ = 0;
};

// The model writes its files in a directory of its own, removed after.
class ScratchDirectory {
  public:
    ScratchDirectory() : previous_(fs::current_path()) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() /
                ("vx-scenario-model-" + std::to_string(random() % 1000000000));
            if (fs::create_directory(candidate)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("no scratch directory for the model");
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // A fresh, empty directory to work in for the next scenario.
    void enterEmpty() {
        fs::current_path(previous_);
        fs::remove_all(path_);
        fs::create_directory(path_);
        fs::current_path(path_);
    }

  private:
    fs::path previous_;
    fs::path path_;
};

std::string besideThisFile(const char* name) {
    std::string path = (fs::path(VX_SCENARIO_DIR) / name).string();
#ifdef _WIN32
    // A Unix path of the build machine, seen from wine.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    return path;
}

}  // namespace

std::optional<std::string> Scenario::skippedOn(const std::string& edition) const {
    for (const auto& [who, why] : notOn) {
        if (who == edition) return why;
    }
    return std::nullopt;
}

std::vector<Scenario> readTable(const std::string& path, std::uint64_t seed) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::mt19937_64 random(seed);
    std::vector<Scenario> table;
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string text = trimmed(raw);
        if (text.empty() || text[0] == '#') continue;
        const std::size_t space = text.find(' ');
        const std::string word = text.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : trimmed(text.substr(space + 1));
        if (word == "scenario") {
            if (rest.empty()) tableError(line, "a scenario needs a name");
            for (const Scenario& s : table) {
                if (s.name == rest) tableError(line, "a second scenario named " + rest);
            }
            table.push_back({rest, line, {}, {}});
            continue;
        }
        if (table.empty()) tableError(line, "a step before the first scenario");
        Scenario& scenario = table.back();
        if (word == "not-on") {
            const std::size_t colon = rest.find(':');
            if (colon == std::string::npos) tableError(line, "not-on EDITION: WHY");
            scenario.notOn.emplace_back(rest.substr(0, colon), trimmed(rest.substr(colon + 1)));
            continue;
        }
        Step step;
        step.line = line;
        step.text = text;
        if (word == "keys") {
            // Keys lines in a row are one typing.
            if (!scenario.steps.empty() && scenario.steps.back().kind == StepKind::Keys &&
                scenario.steps.back().line == line - 1) {
                std::vector<Key> more = parseKeys(rest, line);
                Step& before = scenario.steps.back();
                before.keys.insert(before.keys.end(), more.begin(), more.end());
                before.line = line;
                before.text += " " + rest;
                continue;
            }
            step.kind = StepKind::Keys;
            step.keys = parseKeys(rest, line);
        } else if (word == "sleep") {
            step.kind = StepKind::Sleep;
            step.number = number(rest, random, line);
        } else if (word == "screen") {
            step.kind = StepKind::Screen;
        } else if (word == "frames") {
            step.kind = StepKind::Frames;
        } else if (word == "frame") {
            step.kind = StepKind::Frame;
            step.number = number(rest, random, line);
            if (step.number < 1) tableError(line, "frames count from 1");
        } else if (word == "end") {
            step.kind = StepKind::End;
        } else if (word == "cursor") {
            step.kind = StepKind::Cursor;
        } else if (word == "file") {
            step.kind = StepKind::File;
            step.fileName = rest;
        } else if (word == "nofile") {
            step.kind = StepKind::NoFile;
        } else {
            tableError(line, "no step named " + word);
        }
        scenario.steps.push_back(std::move(step));
    }
    return table;
}

void expect(std::vector<Scenario>& table) {
    ScratchDirectory scratch;
    for (Scenario& scenario : table) {
        scratch.enterEmpty();
        ModelRun(scenario).run();
    }
}

std::uint64_t runSeed() {
    static const std::uint64_t seed = []() -> std::uint64_t {
        if (const char* given = std::getenv("VX_SCENARIO_SEED"); given != nullptr && *given != 0) {
            return std::strtoull(given, nullptr, 10);
        }
        return static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) %
               1000000;
    }();
    return seed;
}

const std::vector<Scenario>& expectedTable() {
    static const std::vector<Scenario> table = [] {
        std::vector<Scenario> read = readTable(tablePath(), runSeed());
        expect(read);
        return read;
    }();
    return table;
}

std::string tablePath() {
    return besideThisFile("scenarios.txt");
}

std::string knownDifferencesPath() {
    return besideThisFile("known_differences.txt");
}

std::vector<KnownDifference> readKnownDifferences(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<KnownDifference> out;
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string text = trimmed(raw);
        if (text.empty() || text[0] == '#') continue;
        const std::size_t first = text.find('|');
        const std::size_t second = text.find('|', first + 1);
        if (second == std::string::npos) {
            throw std::runtime_error("known_differences.txt:" + std::to_string(line) +
                                     ": EDITION | SCENARIO | WHY");
        }
        out.push_back({trimmed(text.substr(0, first)),
                       trimmed(text.substr(first + 1, second - first - 1)),
                       trimmed(text.substr(second + 1))});
    }
    return out;
}

namespace {

std::string glyphOf(const console::Cell& cell) {
    std::string out;
    console::cp437::appendUtf8(out, cell.ch == 0 ? ' ' : cell.ch);
    return out;
}

}  // namespace

bool agrees(const ShownCell& shown, const console::Cell& wanted) {
    // A blank shows no foreground and a full block no background, so an
    // edition may leave there whatever saves it bytes.
    const bool blank = wanted.ch == ' ' || wanted.ch == 0 || wanted.ch == 0xFF;
    const bool block = wanted.ch == 0xDB;
    return shown.glyph == glyphOf(wanted) && (blank || shown.fg == static_cast<int>(wanted.fg)) &&
           (block || shown.bg == static_cast<int>(wanted.bg));
}

bool sameCells(const ShownScreen& shown, const Shot& wanted) {
    if (shown.cells.size() != Screen::Cells) return false;
    for (int r = 1; r <= Screen::Rows; ++r) {
        for (int c = 1; c <= Screen::Columns; ++c) {
            const auto i = static_cast<std::size_t>((r - 1) * Screen::Columns + c - 1);
            if (!agrees(shown.cells[i], wanted.screen.cell(r, c))) return false;
        }
    }
    return true;
}

std::optional<std::string> firstDifference(const ShownScreen& shown, const Shot& wanted,
                                           bool withCursor) {
    if (shown.cells.size() != Screen::Cells) return "no screen was read";
    for (int r = 1; r <= Screen::Rows; ++r) {
        for (int c = 1; c <= Screen::Columns; ++c) {
            const auto i = static_cast<std::size_t>((r - 1) * Screen::Columns + c - 1);
            const ShownCell& got = shown.cells[i];
            const console::Cell& want = wanted.screen.cell(r, c);
            if (agrees(got, want)) continue;
            std::ostringstream out;
            out << "row " << r << ", column " << c << ": shows '" << got.glyph << "' fg " << got.fg
                << " bg " << got.bg << ", the core has '" << glyphOf(want) << "' fg "
                << static_cast<int>(want.fg) << " bg " << static_cast<int>(want.bg);
            return out.str();
        }
    }
    if (!withCursor) return std::nullopt;
    if (shown.cursorVisible != wanted.cursorVisible) {
        return std::string("the cursor is ") + (shown.cursorVisible ? "shown" : "hidden") +
               ", the core has it " + (wanted.cursorVisible ? "shown" : "hidden");
    }
    if (wanted.cursorVisible &&
        (shown.cursorRow != wanted.cursorRow || shown.cursorColumn != wanted.cursorColumn)) {
        return "the cursor is at " + std::to_string(shown.cursorRow) + "," +
               std::to_string(shown.cursorColumn) + ", the core has it at " +
               std::to_string(wanted.cursorRow) + "," + std::to_string(wanted.cursorColumn);
    }
    return std::nullopt;
}

std::string picture(const Screen& screen) {
    std::string out;
    for (int r = 1; r <= Screen::Rows; ++r) {
        out += (r < 10 ? " " : "") + std::to_string(r) + "|";
        for (int c = 1; c <= Screen::Columns; ++c) out += glyphOf(screen.cell(r, c));
        out += "|\n";
    }
    return out;
}

}  // namespace vx::scenarios
