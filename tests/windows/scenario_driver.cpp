// The scenario table on the Windows .exe: each case a fresh run on this
// test's wine console, keys typed into its input queue, the cells read back
// with ReadConsoleOutputW as often as the console answers, every step held
// against the screens and files the core (built here, for Windows) makes
// from the same keys. The console is shared with the program, so the report
// goes to a log (see run-in-console).
// Usage: scenario_driver PROGRAM.exe
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/cp437.hpp"
#include "scenarios/scenario.hpp"
#include "windows/console_session.hpp"

namespace vx::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using console::Screen;
using scenarios::Scenario;
using scenarios::Shot;
using scenarios::Step;
using scenarios::StepKind;

constexpr const char* kEdition = "windows";
constexpr auto kDeadline = 20s;

std::string programPath;  // from the command line

std::string utf8(wchar_t c) {
    const auto byte = console::cp437::fromUnicode(static_cast<char32_t>(c));
    std::string out;
    if (byte) {
        console::cp437::appendUtf8(out, *byte);
    } else if (c == L' ' || c == 0) {
        out = " ";
    } else {
        out = "?";
    }
    return out;
}

class Console : public testing::SessionConsole {
  public:
    Console() {
        GetConsoleMode(in(), &inputMode_);
        GetConsoleCursorInfo(out(), &cursor_);
    }

    // A case that stops before the end kills its run, which then hands
    // nothing back: each run starts on the console as this test found it.
    void startAsFound() {
        SetConsoleMode(in(), inputMode_);
        SetConsoleCursorInfo(out(), &cursor_);
        screenBelowCursor();
    }

    // The 80x25 cells where the program draws, and the cursor, in the
    // active screen buffer.
    scenarios::ShownScreen read() const {
        const std::vector<CHAR_INFO> raw = cells();
        const HANDLE active = testing::openConsoleHandle(L"CONOUT$");
        CONSOLE_CURSOR_INFO cursor{};
        GetConsoleCursorInfo(active, &cursor);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(active, &info);
        CloseHandle(active);
        scenarios::ShownScreen s;
        s.cells.reserve(Screen::Cells);
        for (const CHAR_INFO& c : raw) {
            s.cells.push_back(
                {utf8(c.Char.UnicodeChar), c.Attributes & 0x0F, (c.Attributes >> 4) & 0x0F});
        }
        s.cursorVisible = cursor.bVisible != 0;
        s.cursorRow = info.dwCursorPosition.Y - screenTop() + 1;
        s.cursorColumn = info.dwCursorPosition.X + 1;
        return s;
    }

    void type(const std::vector<scenarios::Key>& keys) const {
        std::vector<std::string> coreKeys;
        for (const scenarios::Key& key : keys) coreKeys.push_back(key.core);
        SessionConsole::type(coreKeys);
    }

  private:
    DWORD inputMode_ = 0;
    CONSOLE_CURSOR_INFO cursor_{};
};

// One for the whole run, made before the first case: the state it keeps is
// the console as this test found it.
Console& sharedConsole() {
    static Console console;
    return console;
}

// The program on the console, below the cursor as it stands now.
class Program : public testing::Program {
  public:
    Program(Console& console, const fs::path& directory)
        : testing::Program(programPath, console.in(), startOn(console), directory) {}
    std::optional<DWORD> waitForExit() const { return testing::Program::waitForExit(kDeadline); }

  private:
    static HANDLE startOn(Console& console) {
        console.startAsFound();
        return console.out();
    }
};

std::string where(const Step& step) {
    return "step \"" + step.text + "\" (scenarios.txt:" + std::to_string(step.line) + ")";
}

std::string picture(const scenarios::ShownScreen& s) {
    std::string out;
    for (int r = 0; r < Screen::Rows; ++r) {
        out += (r < 9 ? " " : "") + std::to_string(r + 1) + "|";
        for (int c = 0; c < Screen::Columns; ++c) {
            out += s.cells[static_cast<std::size_t>(r * Screen::Columns + c)].glyph;
        }
        out += "|\n";
    }
    return out;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

// Runs one case in `dir`; the first thing that differs from the core.
std::optional<std::string> runOnConsole(Console& console, const Scenario& scenario,
                                        const fs::path& dir) {
    Program program(console, dir);
    if (!program.started()) return std::string("the program did not start");
    for (const Step& step : scenario.steps) {
        switch (step.kind) {
            case StepKind::Keys:
                console.type(step.keys);
                break;
            case StepKind::Sleep:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.number));
                break;
            case StepKind::Screen:
            case StepKind::Frame:
            case StepKind::Frames: {
                // Read as fast as the console answers: each screen must show
                // at one reading at least.
                for (std::size_t n = 0; n < step.shots.size(); ++n) {
                    const auto until = std::chrono::steady_clock::now() + kDeadline;
                    scenarios::ShownScreen now = console.read();
                    while (scenarios::firstDifference(now, step.shots[n])) {
                        if (std::chrono::steady_clock::now() > until) {
                            return where(step) + ": screen " + std::to_string(n + 1) + " of " +
                                   std::to_string(step.shots.size()) + " never showed; " +
                                   *scenarios::firstDifference(now, step.shots[n]) +
                                   "\nthe core's:\n" + scenarios::picture(step.shots[n].screen) +
                                   "the console's:\n" + picture(now);
                        }
                        now = console.read();
                    }
                }
                break;
            }
            case StepKind::End: {
                const std::optional<DWORD> status = program.waitForExit();
                if (!status) return where(step) + ": the program did not end";
                if (*status != 0) return where(step) + ": exit status " + std::to_string(*status);
                const scenarios::ShownScreen now = console.read();
                if (const auto diff = scenarios::firstDifference(now, step.shots[0], false)) {
                    return where(step) + ": the last screen differs at " + *diff +
                           "\nthe core's:\n" + scenarios::picture(step.shots[0].screen) +
                           "the console's:\n" + picture(now);
                }
                break;
            }
            case StepKind::Cursor:
                if (const auto diff = scenarios::firstDifference(console.read(), step.shots[0])) {
                    return where(step) + ": " + *diff;
                }
                break;
            case StepKind::File: {
                const std::vector<std::string> files = filesIn(dir);
                if (files != std::vector<std::string>{step.fileName}) {
                    return where(step) + ": the directory holds " + std::to_string(files.size()) +
                           " files, not just " + step.fileName;
                }
                std::ifstream in(
                    dir / fs::path(std::u8string(step.fileName.begin(), step.fileName.end())),
                    std::ios::binary);
                const std::string got{std::istreambuf_iterator<char>(in), {}};
                if (got != step.fileBytes) {
                    const auto at = std::mismatch(got.begin(), got.end(), step.fileBytes.begin(),
                                                  step.fileBytes.end())
                                        .first -
                                    got.begin();
                    return where(step) + ": the file differs from the core's at byte " +
                           std::to_string(at) + " of " + std::to_string(got.size());
                }
                break;
            }
            case StepKind::NoFile:
                if (!fs::is_empty(dir)) return where(step) + ": the run left " + filesIn(dir)[0];
                break;
        }
    }
    return std::nullopt;
}

class OnTheConsole : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        dir_ = fs::path(temp) / ("vx-scenario-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetParam()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Console& console_ = sharedConsole();
    fs::path dir_;
};

TEST_P(OnTheConsole, ShowsWhatTheCoreShows) {
    const Scenario& scenario = scenarios::expectedTable().at(GetParam());
    std::printf("%s\n", scenario.name.c_str());
    if (const auto why = scenario.skippedOn(kEdition)) {
        std::printf("  not on the Windows console: %s\n", why->c_str());
        return;
    }
    const std::optional<std::string> difference = runOnConsole(console_, scenario, dir_);
    for (const auto& known : scenarios::readKnownDifferences(scenarios::knownDifferencesPath())) {
        if (known.edition != kEdition || known.scenario != scenario.name) continue;
        if (difference) {
            std::printf("  known difference (%s):\n%s\n", known.reason.c_str(),
                        difference->c_str());
        } else {
            std::printf("  listed as a known difference, but passes: take it off the list\n");
        }
        return;
    }
    if (difference) ADD_FAILURE() << scenario.name << ": " << *difference;
}

// Every case of the table, by its place in it (the names are in the log).
INSTANTIATE_TEST_SUITE_P(Scenarios, OnTheConsole, ::testing::Range<std::size_t>(0, [] {
                             try {
                                 return scenarios::readTable(scenarios::tablePath(), 0).size();
                             } catch (const std::exception&) {
                                 return std::size_t{1};
                             }
                         }()));

}  // namespace
}  // namespace vx::windows

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe\n", argv[0]);
        return 2;
    }
    vx::windows::programPath = argv[1];
    vx::windows::sharedConsole();
    std::printf("scenario table on the Windows console, seed %llu (VX_SCENARIO_SEED repeats it)\n",
                static_cast<unsigned long long>(vx::scenarios::runSeed()));
    return RUN_ALL_TESTS();
}
