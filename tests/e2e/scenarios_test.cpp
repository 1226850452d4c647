// The scenario table on the terminal build: the real binary in a pty, its
// output read back through libvterm byte by byte, every step held against
// the screens and files the core itself makes from the same keys; each case
// in UTF-8 and in the raw CP437 of a board's callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "scenarios/scenario.hpp"

namespace vx::e2e {
namespace {

namespace fs = std::filesystem;
using scenarios::Scenario;
using scenarios::Shot;
using scenarios::Step;
using scenarios::StepKind;

constexpr const char* kEdition = "terminal";

scenarios::ShownScreen shown(const PtyTerminal& t) {
    scenarios::ShownScreen s;
    s.cells.reserve(console::Screen::Cells);
    for (int r = 1; r <= console::Screen::Rows; ++r) {
        for (int c = 1; c <= console::Screen::Columns; ++c) {
            const Cell cell = t.cell(r, c);
            s.cells.push_back({cell.glyph, cell.fg, cell.bg});
        }
    }
    s.cursorVisible = t.cursorVisible();
    s.cursorRow = t.cursorRow();
    s.cursorColumn = t.cursorColumn();
    return s;
}

// Screens the terminal must pass through, in order, checked after every
// byte: the cells that differ from the next one are kept up as bytes change
// them, so a frame that stands only between two bytes of one read is seen.
class ScreenWatch {
  public:
    explicit ScreenWatch(PtyTerminal& t) : t_(t) {
        t_.watchBytes([this](const std::vector<int>& changed) { onBytes(changed); });
    }
    ~ScreenWatch() { t_.watchBytes(nullptr); }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    void expect(const std::vector<Shot>& shots) {
        targets_.assign(shots.begin(), shots.end());
        met_ = 0;
        retarget();
    }
    bool done() const { return targets_.empty(); }
    std::size_t met() const { return met_; }
    const Shot& waiting() const { return targets_.front(); }

  private:
    bool agrees(int index) const {
        const int r = index / console::Screen::Columns + 1;
        const int c = index % console::Screen::Columns + 1;
        const Cell got = t_.cell(r, c);
        return scenarios::agrees({got.glyph, got.fg, got.bg}, targets_.front().screen.cell(r, c));
    }
    bool cursorAgrees() const {
        const Shot& want = targets_.front();
        if (t_.cursorVisible() != want.cursorVisible) return false;
        return !want.cursorVisible ||
               (t_.cursorRow() == want.cursorRow && t_.cursorColumn() == want.cursorColumn);
    }
    void retarget() {
        while (!targets_.empty()) {
            wrong_.assign(console::Screen::Cells, 0);
            wrongCount_ = 0;
            for (int i = 0; i < static_cast<int>(console::Screen::Cells); ++i) {
                if (!agrees(i)) {
                    wrong_[static_cast<std::size_t>(i)] = 1;
                    ++wrongCount_;
                }
            }
            if (wrongCount_ != 0 || !cursorAgrees()) return;
            targets_.pop_front();
            ++met_;
        }
    }
    void onBytes(const std::vector<int>& changed) {
        if (targets_.empty()) return;
        for (const int i : changed) {
            const char wrong = agrees(i) ? 0 : 1;
            char& slot = wrong_[static_cast<std::size_t>(i)];
            if (slot == wrong) continue;
            slot = wrong;
            wrongCount_ += wrong == 1 ? 1 : -1;
        }
        if (wrongCount_ == 0 && cursorAgrees()) {
            targets_.pop_front();
            ++met_;
            retarget();
        }
    }

    PtyTerminal& t_;
    std::deque<Shot> targets_;
    std::vector<char> wrong_;
    int wrongCount_ = 0;
    std::size_t met_ = 0;
};

std::string where(const Step& step) {
    return "step \"" + step.text + "\" (scenarios.txt:" + std::to_string(step.line) + ")";
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string firstByteDifference(const std::string& got, const std::string& want) {
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    const auto at = static_cast<std::size_t>(g - got.begin());
    return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (the core's " +
           std::to_string(want.size()) + ")";
}

// The two ways a terminal takes the program's text: UTF-8, or the raw CP437
// bytes and ANSI-BBS colours that a board's callers get.
enum class Speaks : std::uint8_t { Utf8, Cp437 };

LaunchOptions launchOptions(Speaks speaks) {
    LaunchOptions options;
    if (speaks == Speaks::Cp437) options.lang = "C";
    return options;
}

// What the terminal's keyboard sends for a key: typed characters in the
// terminal's own encoding.
std::string keyBytes(const scenarios::Key& key, Speaks speaks) {
    const bool typed = key.name == key.xterm;
    return typed && speaks == Speaks::Cp437 ? key.core : key.xterm;
}

// Runs one case; the first thing that differs from the core, in words.
std::optional<std::string> runOnTerminal(const Scenario& scenario, Speaks speaks) {
    PtyTerminal t(launchOptions(speaks));
    ScreenWatch watch(t);
    for (const Step& step : scenario.steps) {
        switch (step.kind) {
            case StepKind::Keys: {
                std::string bytes;
                for (const auto& key : step.keys) bytes += keyBytes(key, speaks);
                t.send(bytes);
                break;
            }
            case StepKind::Sleep:
                t.waitUntil([] { return false; }, Millis(step.number));
                break;
            case StepKind::Screen:
            case StepKind::Frame:
            case StepKind::Frames: {
                watch.expect(step.shots);
                if (!t.waitUntil([&] { return watch.done(); })) {
                    const auto diff = scenarios::firstDifference(shown(t), watch.waiting());
                    return where(step) + ": screen " + std::to_string(watch.met() + 1) + " of " +
                           std::to_string(step.shots.size()) + " never showed; " +
                           diff.value_or("it shows now") + "\nthe core's:\n" +
                           scenarios::picture(watch.waiting().screen) + t.dump();
                }
                break;
            }
            case StepKind::End: {
                const std::optional<Ending> ending = t.waitForEnd();
                if (!ending) return where(step) + ": the program did not end\n" + t.dump();
                if (!ending->exited || ending->status != 0) {
                    return where(step) + ": the program ended badly\n" + t.dump();
                }
                if (const auto diff = scenarios::firstDifference(shown(t), step.shots[0], false)) {
                    return where(step) + ": the last screen differs at " + *diff +
                           "\nthe core's:\n" + scenarios::picture(step.shots[0].screen) + t.dump();
                }
                break;
            }
            case StepKind::Cursor: {
                scenarios::ShownScreen s = shown(t);
                if (const auto diff = scenarios::firstDifference(s, step.shots[0])) {
                    return where(step) + ": " + *diff;
                }
                break;
            }
            case StepKind::File: {
                const std::vector<std::string> files = filesIn(t.directory());
                if (files != std::vector<std::string>{step.fileName}) {
                    return where(step) + ": the directory holds " + std::to_string(files.size()) +
                           " files, not just " + step.fileName;
                }
                const std::string got = readFile(t.directory() / step.fileName).value_or("");
                if (got != step.fileBytes) {
                    return where(step) + ": the file differs from the core's at " +
                           firstByteDifference(got, step.fileBytes);
                }
                break;
            }
            case StepKind::NoFile:
                if (!fs::is_empty(t.directory())) {
                    return where(step) + ": the run left " + filesIn(t.directory()).front();
                }
                break;
        }
    }
    return std::nullopt;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    try {
        for (const Scenario& s : scenarios::readTable(scenarios::tablePath(), 0)) {
            names.push_back(s.name);
        }
    } catch (const std::exception&) {
        names.emplace_back("the table cannot be read");
    }
    return names;
}

std::string testName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word) {
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// The model meets every step of the table as written; the run says what each
// edition leaves out, and which differences are known.
TEST(ScenarioTable, TheCoreMeetsEveryStep) {
    const std::vector<Scenario>& cases = scenarios::expectedTable();
    std::printf("scenario table: %zu cases, seed %llu (VX_SCENARIO_SEED repeats it)\n",
                cases.size(), static_cast<unsigned long long>(scenarios::runSeed()));
    for (const char* edition : {"terminal", "web", "windows"}) {
        std::size_t runs = 0;
        for (const Scenario& s : cases)
            if (!s.skippedOn(edition)) ++runs;
        std::printf("  %s: %zu cases\n", edition, runs);
        for (const Scenario& s : cases) {
            if (const auto why = s.skippedOn(edition)) {
                std::printf("    not run: \"%s\": %s\n", s.name.c_str(), why->c_str());
            }
        }
    }
    for (const auto& known : scenarios::readKnownDifferences(scenarios::knownDifferencesPath())) {
        const bool named = std::any_of(cases.begin(), cases.end(),
                                       [&](const Scenario& s) { return s.name == known.scenario; });
        EXPECT_TRUE(named) << "known_differences.txt names no case of the table: "
                           << known.scenario;
        std::printf("  known difference on %s: \"%s\": %s\n", known.edition.c_str(),
                    known.scenario.c_str(), known.reason.c_str());
    }
}

class OnTheTerminal : public ::testing::TestWithParam<std::tuple<std::string, Speaks>> {};

TEST_P(OnTheTerminal, ShowsWhatTheCoreShows) {
    // Not a structured binding: clang 14 lets no lambda capture one.
    const std::string& name = std::get<0>(GetParam());
    const Speaks speaks = std::get<1>(GetParam());
    const std::vector<Scenario>& cases = scenarios::expectedTable();
    const auto found =
        std::find_if(cases.begin(), cases.end(), [&](const Scenario& s) { return s.name == name; });
    ASSERT_NE(found, cases.end()) << name;
    if (const auto why = found->skippedOn(kEdition)) {
        std::printf("not on the terminal: %s\n", why->c_str());
        return;
    }
    std::printf("seed %llu\n", static_cast<unsigned long long>(scenarios::runSeed()));
    const std::optional<std::string> difference = runOnTerminal(*found, speaks);
    for (const auto& known : scenarios::readKnownDifferences(scenarios::knownDifferencesPath())) {
        if (known.edition != kEdition || known.scenario != found->name) continue;
        if (difference) {
            std::printf("known difference (%s):\n%s\n", known.reason.c_str(), difference->c_str());
        } else {
            std::printf("listed as a known difference, but passes: take it off the list\n");
        }
        return;
    }
    if (difference) ADD_FAILURE() << *difference;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OnTheTerminal,
                         ::testing::Combine(::testing::ValuesIn(caseNames()),
                                            ::testing::Values(Speaks::Utf8, Speaks::Cp437)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, Speaks>>& info) {
                             return testName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Speaks::Cp437 ? "_Cp437" : "");
                         });

}  // namespace
}  // namespace vx::e2e
