// The real binary in a pseudo-terminal, beside its anchors: bytes and
// write(2) calls per phase of a scripted artist run, key-to-echo latency,
// CPU and wake-ups while idle and during the animations, start-up time and
// the memory of many idle sessions. Prints a Markdown table.
//
//   pty_bench [PROGRAM]    (default: the one built beside it)
//   pty_bench --animations ROUNDS PROGRAM...   animation CPU against the floor
//   pty_bench --slow-lines RUNS [PROGRAM]      the 60 s slow-line figures alone
//   pty_bench --instructions RUNS PROGRAM...   per animation frame, callgrind
//                                              (the last dumps kept here)
//
// Timings are medians of side-by-side runs; this is a benchmark, not a test.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/renderer.hpp"
#include "ansi/sequences.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"
#include "support/kept_files.hpp"
#include "support/scripted_runs.hpp"

namespace {

using namespace vx;
using Clock = std::chrono::steady_clock;
using e2e::PtyTerminal;
using std::chrono::duration;

// ---- what /proc says about a process ----------------------------------------

struct ProcSample {
    double cpuMs = 0;            // on-CPU time
    long runs = 0;               // times scheduled: the wake-ups
    long voluntarySwitches = 0;  // sleeps it went into itself
    long writeCalls = 0;         // write(2) and friends
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

long field(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    if (at == std::string::npos) return 0;
    return std::atol(text.c_str() + at + name.size());
}

ProcSample sample(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid) + "/";
    ProcSample s;
    std::istringstream sched(slurp(base + "schedstat"));
    long long cpuNs = 0;
    long long waitNs = 0;
    sched >> cpuNs >> waitNs >> s.runs;
    s.cpuMs = static_cast<double>(cpuNs) / 1e6;
    s.voluntarySwitches = field(slurp(base + "status"), "voluntary_ctxt_switches:");
    s.writeCalls = field(slurp(base + "io"), "syscw:");
    return s;
}

long privateKb(pid_t pid) {
    const std::string rollup = slurp("/proc/" + std::to_string(pid) + "/smaps_rollup");
    return field(rollup, "Private_Clean:") + field(rollup, "Private_Dirty:");
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double msSince(Clock::time_point start) {
    return duration<double, std::milli>(Clock::now() - start).count();
}

// Lets time pass while the terminal keeps reading.
void idleFor(PtyTerminal& t, std::chrono::milliseconds span) {
    t.waitUntil([] { return false; }, span);
}

// The key poll's strings as an xterm sends them.
std::string terminalBytes(const std::string& key) {
    namespace keys = console::keys;
    if (key == keys::Up) return std::string(e2e::key::Up);
    if (key == keys::Down) return std::string(e2e::key::Down);
    if (key == keys::Backspace) return std::string(e2e::key::Backspace);
    return key;
}

// Where the fields end: the last Enter but the one that ends the thanks.
std::size_t lastFieldEnter(const vx::testing::KeyScript& keys) {
    std::vector<std::size_t> enters;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == console::keys::Enter) enters.push_back(i);
    }
    return enters[enters.size() - 2];
}

// ---- one phase's bytes and calls ------------------------------------------------

struct Tally {
    std::size_t bytes = 0;
    long writes = 0;
    int frames = 0;
};

struct Mark {
    std::size_t bytes;
    long writes;
};

Mark mark(const PtyTerminal& t) {
    return {t.rawOutput().size(), sample(t.pid()).writeCalls};
}

Tally since(const PtyTerminal& t, const Mark& from) {
    const Mark now = mark(t);
    return {now.bytes - from.bytes, now.writes - from.writes, 0};
}

// ---- the scripted artist run on the real binary -------------------------------

struct RunFigures {
    std::map<std::string, Tally> phases;
    double firstByteMs = 0;
    double menuMs = 0;
    std::vector<double> latencyMs;
    std::vector<double> typedBytes, backspaceBytes, furtherBackspaceBytes;
    std::vector<double> typedWrites, backspaceWrites;
    ProcSample idleMenu, idleField, thanks;
    double idleSeconds = 0, animationSeconds = 0;
    double thanksBytesPerFrame = 0;
    int stuckKeys = 0;
    std::size_t totalBytes = 0;
    long totalWrites = 0;
    std::size_t requestBytes = 0;  // cursor position requests that paced the animations
};

ProcSample delta(const ProcSample& a, const ProcSample& b) {
    return {b.cpuMs - a.cpuMs, b.runs - a.runs, b.voluntarySwitches - a.voluntarySwitches,
            b.writeCalls - a.writeCalls};
}

ProcSample measureIdle(PtyTerminal& t, std::chrono::milliseconds span) {
    const ProcSample before = sample(t.pid());
    idleFor(t, span);
    return delta(before, sample(t.pid()));
}

e2e::LaunchOptions launch(const std::string& program) {
    e2e::LaunchOptions options;
    options.command = {program};
    return options;
}

RunFigures artistRun(const std::string& program) {
    using namespace std::chrono_literals;
    RunFigures f;
    const auto start = Clock::now();
    PtyTerminal t(launch(program));
    t.waitUntil([&] { return !t.rawOutput().empty(); });
    f.firstByteMs = msSince(start);
    t.waitUntil([&] { return e2e::menuReady(t); });
    f.menuMs = msSince(start);
    Mark m = mark(t);
    f.phases["title"] = {m.bytes, m.writes, 0};

    f.idleSeconds = 1.0;
    f.idleMenu = measureIdle(t, 1000ms);

    const vx::testing::KeyScript keys = vx::testing::artistRun();
    std::size_t next = 0;
    // The menu: Down, Down, Up, Up, each awaited.
    m = mark(t);
    for (const int want : {2, 3, 2, 1}) {
        t.send(terminalBytes(keys[next++]));
        t.waitUntil([&] { return e2e::menuReady(t) || t.cell(16 + want, 34).fg == e2e::kWhite; },
                    1000ms);
        t.waitUntil([&] { return t.cursorRow() == 16 + want; }, 1000ms);
    }
    f.phases["menu"] = since(t, m);

    m = mark(t);
    t.send(terminalBytes(keys[next++]));
    t.waitUntil([&] {
        return t.text(8, 30, 18) == "artist application" && t.cursorVisible() &&
               t.cursorRow() == 9 && t.cursorColumn() == 23;
    });
    f.phases["form paint"] = since(t, m);

    f.idleField = measureIdle(t, 1000ms);

    // The fields: each key awaited until the cursor moves.
    const Mark typingStart = mark(t);
    const std::size_t lastField = lastFieldEnter(keys);
    bool afterBackspace = false;
    for (; next < lastField; ++next) {
        const std::string& key = keys[next];
        if (key.empty()) continue;
        const bool further = afterBackspace;
        afterBackspace = key == console::keys::Backspace;
        const int row = t.cursorRow();
        const int column = t.cursorColumn();
        const Mark before = mark(t);
        const auto sent = Clock::now();
        t.send(terminalBytes(key));
        const bool moved =
            t.waitUntil([&] { return t.cursorRow() != row || t.cursorColumn() != column; }, 1000ms);
        if (!moved) {
            ++f.stuckKeys;
            continue;
        }
        f.latencyMs.push_back(msSince(sent));
        // The cursor moves within the frame's one write; let any stragglers in.
        idleFor(t, 2ms);
        const Tally k = since(t, before);
        if (key == console::keys::Backspace && further) {
            f.furtherBackspaceBytes.push_back(static_cast<double>(k.bytes));
            f.backspaceWrites.push_back(static_cast<double>(k.writes));
        } else if (key == console::keys::Backspace) {
            f.backspaceBytes.push_back(static_cast<double>(k.bytes));
            f.backspaceWrites.push_back(static_cast<double>(k.writes));
        } else if (key != console::keys::Enter) {
            f.typedBytes.push_back(static_cast<double>(k.bytes));
            f.typedWrites.push_back(static_cast<double>(k.writes));
        }
    }
    f.phases["typing"] = since(t, typingStart);

    // The last field's Enter: the file, then the thanks animation until Enter.
    m = mark(t);
    t.send(terminalBytes(keys[lastField]));
    t.waitUntil([&] {
        return t.text(1, 1, static_cast<int>(e2e::kThanksFirst.size())) == e2e::kThanksFirst;
    });
    const Mark pulsing = mark(t);
    f.animationSeconds = 2.0;
    f.thanks = measureIdle(t, 2000ms);
    const Tally pulses = since(t, pulsing);
    f.thanksBytesPerFrame =
        static_cast<double>(pulses.bytes) / std::max<double>(1, f.animationSeconds / 0.05);
    // The writes are counted while the process is there, up to the last key.
    f.phases["thanks"] = since(t, m);
    t.send(std::string(e2e::key::Enter));
    t.waitForEnd();
    f.phases["thanks"].bytes = t.rawOutput().size() - m.bytes;
    f.totalBytes = t.rawOutput().size();
    // The probe's two requests aside, the ones the animations' pace asked.
    const std::string_view request = ansi::dsrCursor();
    std::size_t requests = 0;
    for (auto i = t.rawOutput().find(request); i != std::string::npos;
         i = t.rawOutput().find(request, i + 1)) {
        ++requests;
    }
    f.requestBytes = (requests > 2 ? requests - 2 : 0) * request.size();
    return f;
}

// ---- the abandon animation -------------------------------------------------------

struct Animation {
    ProcSample cpu;
    double bytesPerFrame = 0;
};

Animation abandonAnimation(const std::string& program) {
    using namespace std::chrono_literals;
    PtyTerminal t(launch(program));
    t.waitUntil([&] { return e2e::menuReady(t); });
    t.send(std::string(e2e::key::Enter));
    t.waitUntil([&] { return t.cursorVisible() && t.cursorRow() == 9; });
    t.send(std::string(e2e::key::Esc));
    t.waitUntil([&] { return t.text(8, 1, static_cast<int>(e2e::kPlea.size())) == e2e::kPlea; });
    const Mark m = mark(t);
    Animation a;
    a.cpu = measureIdle(t, 2000ms);
    a.bytesPerFrame = static_cast<double>(since(t, m).bytes) / (2.0 / 0.07);
    t.send(std::string(e2e::key::Enter));
    t.waitForEnd();
    return a;
}

// ---- a slow line ------------------------------------------------------------------

// Enter on the abandon screen after `stay` there, on a line of `baud` (the
// pseudo-terminal set to that speed, its output read no faster): how long
// until the caller sees the end (the cursor shown again), which is what was
// still queued ahead of it.
// How a slow line is slow: the pseudo-terminal set to its speed (as the door
// does from a drop file), the pseudo-terminal at its default speed with a
// reader that takes no more (a slow network hop), or a client that takes it
// all at once and draws it at that speed.
enum class Slowness { PtySpeed, SlowReader, ClientDraws };

double slowLineReaction(const std::string& program, int baud, std::chrono::seconds stay,
                        Slowness slowness = Slowness::PtySpeed, bool cp437 = false) {
    using namespace std::chrono_literals;
    e2e::LaunchOptions options = launch(program);
    if (slowness == Slowness::ClientDraws) {
        options.drawBaud = baud;
    } else {
        options.lineBaud = baud;
        options.ptyAtLineSpeed = slowness == Slowness::PtySpeed;
    }
    if (cp437) {
        options.lang = "C";
        options.decodesCp437 = true;
    }
    PtyTerminal t(options);
    if (!t.waitUntil([&] { return e2e::menuReady(t); }, 120s)) return -1;
    t.send(std::string(e2e::key::Enter));
    if (!t.waitUntil([&] { return t.cursorVisible() && t.cursorRow() == 9; }, 120s)) return -1;
    t.send(std::string(e2e::key::Esc));
    if (!t.waitUntil(
            [&] { return t.text(8, 1, static_cast<int>(e2e::kPlea.size())) == e2e::kPlea; },
            120s)) {
        return -1;
    }
    idleFor(t, stay);
    const auto enter = Clock::now();
    t.send(std::string(e2e::key::Enter));
    if (!t.waitUntil([&] { return t.cursorVisible(); }, 300s)) return -1;
    const double ms = msSince(enter);
    t.waitForEnd(30s);
    return ms;
}

// The floor: poll, write the same bytes a frame, sleep, for as long.
ProcSample minimalLoop(const std::string& loop, int periodMs, double bytesPerFrame) {
    using namespace std::chrono_literals;
    e2e::LaunchOptions options;
    options.command = {loop, std::to_string(periodMs),
                       std::to_string(std::max(1L, std::lround(bytesPerFrame)))};
    PtyTerminal t(options);
    idleFor(t, 100ms);
    const ProcSample cpu = measureIdle(t, 2000ms);
    t.send("q");
    t.waitForEnd();
    return cpu;
}

// ---- start-up ------------------------------------------------------------------

struct StartUp {
    double firstByteMs = 0;
    double menuMs = 0;
};

StartUp startUp(const e2e::LaunchOptions& options, const std::function<bool(PtyTerminal&)>& ready) {
    const auto start = Clock::now();
    PtyTerminal t(options);
    StartUp s;
    t.waitUntil([&] { return !t.rawOutput().empty(); });
    s.firstByteMs = msSince(start);
    t.waitUntil([&] { return ready(t); });
    s.menuMs = msSince(start);
    return s;
}

bool dialogMenuShown(PtyTerminal& t) {
    for (int row = 1; row <= t.rows(); ++row) {
        if (t.rowText(row).find("Quit 2 Dos") != std::string::npos) return true;
    }
    return false;
}

// ---- the same model frames, through our renderer and through ncurses ----------

struct ModelFrame {
    std::string phase;
    console::Screen screen;
};

// The artist run on the model, each frame tagged with the phase it is in.
class PhaseKeys : public console::KeySource {
  public:
    explicit PhaseKeys(vx::testing::KeyScript keys) : keys_(std::move(keys)) {}
    std::string pollKey() override { return next_ < keys_.size() ? keys_[next_++] : ""; }
    std::string waitKey() override {
        while (next_ < keys_.size() && keys_[next_].empty()) ++next_;
        if (next_ == keys_.size()) throw std::runtime_error("the script ran out of keys");
        return keys_[next_++];
    }
    // title, menu, form paint, typing, thanks
    std::string phase() const {
        if (next_ == 0) return "title";
        if (next_ < 5) return "menu";
        if (next_ == 5) return "form paint";
        return next_ <= lastFieldEnter(keys_) ? "typing" : "thanks";
    }

  private:
    vx::testing::KeyScript keys_;
    std::size_t next_ = 0;
};

class FrameRecorder : public console::Display {
  public:
    explicit FrameRecorder(const PhaseKeys& keys) : keys_(keys) {}
    void present(const console::Screen& screen) override {
        std::string phase = keys_.phase();
        // The form's first frame is its paint; the frames after it are typing.
        if (phase == "form paint" && !frames.empty() && frames.back().phase == "form paint") {
            phase = "typing";
        }
        frames.push_back({phase, screen});
    }
    std::vector<ModelFrame> frames;

  private:
    const PhaseKeys& keys_;
};

class NoPause : public console::Pacer {
  public:
    void pause(int) override {}
};

std::vector<ModelFrame> modelFrames() {
    PhaseKeys keys(vx::testing::artistRun());
    FrameRecorder display(keys);
    NoPause pacer;
    console::Console console(display, keys, pacer, console::Encoding::Utf8);
    vx::testing::KeptFiles files;
    try {
        app::runProgram(console, files);
    } catch (const console::ProgramEnd&) {
    }
    return display.frames;
}

std::vector<std::size_t> rendererBytes(const std::vector<ModelFrame>& frames,
                                       ansi::Blanking blanking) {
    // As the binary renders for the bench's terminal, which repeats.
    ansi::Renderer renderer(ansi::TerminalProfile{.encoding = console::Encoding::Utf8,
                                                  .colors = ansi::ColorMode::Bright,
                                                  .blanking = blanking,
                                                  .repeat = ansi::Repeat::Rep});
    std::vector<std::size_t> bytes;
    bool first = true;
    for (const ModelFrame& frame : frames) {
        std::size_t n = renderer.render(frame.screen).size();
        if (first) n += ansi::Renderer::start().size();
        first = false;
        bytes.push_back(n);
    }
    return bytes;
}

void writeFrameStream(const std::vector<ModelFrame>& frames, const std::string& path) {
    static const std::map<std::string, char> ids = {
        {"title", 0}, {"menu", 1}, {"form paint", 2}, {"typing", 3}, {"thanks", 4}};
    std::ofstream out(path, std::ios::binary);
    for (const ModelFrame& f : frames) {
        const auto& s = f.screen;
        out.put(ids.at(f.phase));
        out.put(static_cast<char>(s.cursorShape().visible ? 1 : 0));
        out.put(static_cast<char>(s.shownCursorRow()));
        out.put(static_cast<char>(s.shownCursorColumn()));
        for (int r = 1; r <= console::Screen::Rows; ++r) {
            for (int c = 1; c <= console::Screen::Columns; ++c) {
                const console::Cell& cell = s.cell(r, c);
                out.put(static_cast<char>(cell.ch));
                out.put(static_cast<char>(cell.fg));
                out.put(static_cast<char>(cell.bg));
            }
        }
    }
}

std::optional<std::vector<std::size_t>> ncursesBytes(const std::string& anchor,
                                                     const std::vector<ModelFrame>& frames) {
    if (anchor.empty() || !std::filesystem::exists(anchor)) return std::nullopt;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stream = (dir / "vx-bench-frames.bin").string();
    const std::string output = (dir / "vx-bench-ncurses.out").string();
    writeFrameStream(frames, stream);
    const std::string command = anchor + " " + stream + " " + output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::vector<std::size_t> bytes;
    int phase = 0;
    long n = 0;
    while (std::fscanf(pipe, "%d %ld", &phase, &n) == 2)
        bytes.push_back(static_cast<std::size_t>(n));
    ::pclose(pipe);
    // VX_BENCH_KEEP keeps the frame stream and what ncurses made of it.
    if (std::getenv("VX_BENCH_KEEP") == nullptr) {
        std::filesystem::remove(stream);
        std::filesystem::remove(output);
    }
    if (bytes.size() != frames.size()) return std::nullopt;
    return bytes;
}

// ---- the table -------------------------------------------------------------------

std::string fixed(double v, int decimals = 1) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, v);
    return buffer.data();
}

std::string ratio(double a, double b) {
    return b > 0 ? fixed(a / b, 2) + "x" : "-";
}

void row(const std::string& what, const std::string& figure, const std::string& anchor = "") {
    std::printf("| %s | %s | %s |\n", what.c_str(), figure.c_str(), anchor.c_str());
}

std::string beside(const std::string& dir, const char* name) {
    const auto path = std::filesystem::path(dir) / name;
    return std::filesystem::exists(path) ? path.string() : std::string();
}

// ---- the animations again, side by side with the floor, round by round ----------

// The closing message's pulse, reached through "Quit 2 Dos": the same frames
// as after a form, without typing one.
ProcSample thanksAnimation(const std::string& program, double& bytesPerFrame) {
    using namespace std::chrono_literals;
    PtyTerminal t(launch(program));
    e2e::openThanksScreen(t);
    idleFor(t, 600ms);  // the letters have fallen; the pulse runs
    const Mark m = mark(t);
    const ProcSample cpu = measureIdle(t, 2000ms);
    bytesPerFrame = static_cast<double>(since(t, m).bytes) / (2.0 / 0.05);
    t.send(std::string(e2e::key::Enter));
    t.waitForEnd();
    return cpu;
}

struct Spread {
    double median = 0, low = 0, high = 0;  // the median and the quartiles
};

Spread spreadOf(const std::vector<double>& v) {
    return {median(v), percentile(v, 0.25), percentile(v, 0.75)};
}

// Each program's animation CPU against the minimal loop's in the same round,
// with the same bytes a frame and the same period: the ratio's spread over
// the rounds, and the microseconds a frame.
int animationRounds(int rounds, const std::vector<std::string>& programs, const std::string& loop) {
    struct Figures {
        std::vector<double> abandonRatio, thanksRatio, abandonUs, thanksUs;
    };
    std::vector<Figures> figures(programs.size());
    std::vector<double> abandonFloorUs;
    std::vector<double> thanksFloorUs;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Animation abandon = abandonAnimation(programs[p]);
            const ProcSample abandonFloor = minimalLoop(loop, 70, abandon.bytesPerFrame);
            double thanksBytes = 0;
            const ProcSample thanks = thanksAnimation(programs[p], thanksBytes);
            const ProcSample thanksFloor = minimalLoop(loop, 50, thanksBytes);
            Figures& f = figures[p];
            f.abandonRatio.push_back(abandon.cpu.cpuMs / abandonFloor.cpuMs);
            f.thanksRatio.push_back(thanks.cpuMs / thanksFloor.cpuMs);
            f.abandonUs.push_back(abandon.cpu.cpuMs * 1000.0 / (2000.0 / 70));
            f.thanksUs.push_back(thanks.cpuMs * 1000.0 / (2000.0 / 50));
            abandonFloorUs.push_back(abandonFloor.cpuMs * 1000.0 / (2000.0 / 70));
            thanksFloorUs.push_back(thanksFloor.cpuMs * 1000.0 / (2000.0 / 50));
        }
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    }
    const auto spread = [](const std::vector<double>& v, int decimals, const char* unit) {
        const Spread s = spreadOf(v);
        return fixed(s.median, decimals) + unit + " (IQR " + fixed(s.low, decimals) + "-" +
               fixed(s.high, decimals) + ")";
    };
    std::printf("| program | abandon: ratio, us a frame | thanks: ratio, us a frame |\n");
    std::printf("|---|---|---|\n");
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const Figures& f = figures[p];
        row(programs[p], spread(f.abandonRatio, 2, "x") + ", " + spread(f.abandonUs, 0, " us"),
            spread(f.thanksRatio, 2, "x") + ", " + spread(f.thanksUs, 0, " us"));
    }
    row("minimal loop, all rounds", spread(abandonFloorUs, 0, " us"),
        spread(thanksFloorUs, 0, " us"));
    return 0;
}

// The slow-line figures alone, `runs` times each.
int slowLineRuns(int runs, const std::string& program) {
    using namespace std::chrono_literals;
    std::printf(
        "| Enter on the abandon screen after 60 s, 2400 bps | UTF-8 | CP437 |\n|---|---|---|\n");
    for (const auto& [slowness, name] :
         {std::pair{Slowness::SlowReader, "the pty at its default speed, a reader taking 2400 bps"},
          std::pair{Slowness::ClientDraws, "a client that draws at 2400 bps"}}) {
        std::array<std::string, 2> figures;
        for (int run = 0; run < runs; ++run) {
            for (const bool cp437 : {false, true}) {
                const double ms = slowLineReaction(program, 2400, 60s, slowness, cp437);
                std::string& f = figures[cp437 ? 1 : 0];
                if (!f.empty()) f += ", ";
                f += ms < 0 ? std::string("did not get there") : fixed(ms, 0) + " ms";
                std::fprintf(stderr, "%s, %s: %s\n", name, cp437 ? "CP437" : "UTF-8", f.c_str());
            }
        }
        row(name, figures[0], figures[1]);
        std::fflush(stdout);
    }
    return 0;
}

// ---- instructions per animation frame, under callgrind ----------------------------

bool runTool(const std::vector<std::string>& command) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last dump in a callgrind output directory: its instructions, and its
// calls of write(2), which are the frames sent.
struct Dump {
    double instructions = 0;
    long writes = 0;
};

std::optional<Dump> lastDump(const std::filesystem::path& dir, const std::string& keepAs) {
    std::optional<Dump> dump;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 3 || name.substr(name.size() - 2) != ".1") continue;
        // Kept in the working directory for callgrind_annotate.
        std::filesystem::copy_file(entry.path(), keepAs,
                                   std::filesystem::copy_options::overwrite_existing);
        Dump d;
        std::map<std::string, std::string> names;  // "(id)" -> function
        std::string callee;
        std::istringstream lines(slurp(entry.path().string()));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("totals:", 0) == 0) d.instructions = std::atof(line.c_str() + 7);
            const bool fn = line.rfind("fn=", 0) == 0;
            const bool cfn = line.rfind("cfn=", 0) == 0;
            if (fn || cfn) {
                const std::string rest = line.substr(fn ? 3 : 4);
                const auto space = rest.find(' ');
                const std::string id = rest.substr(0, space);
                if (space != std::string::npos) names[id] = rest.substr(space + 1);
                if (cfn) callee = names[id];
            }
            if (line.rfind("calls=", 0) == 0 && callee == "write") {
                d.writes += std::atol(line.c_str() + 6);
            }
        }
        dump = d;
    }
    return dump;
}

// The whole process's user instructions per frame of an animation: the
// program under callgrind, its counts zeroed once the animation runs and
// dumped `span` later (four of the abandon screen's cycles); the frames are its writes in between
// (the bytes go out in one write a frame).
std::optional<double> instructionsPerFrame(const std::string& program, bool thanks,
                                           std::chrono::milliseconds span) {
    using namespace std::chrono_literals;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pty_bench_cg." + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    e2e::LaunchOptions options;
    options.command = {"/usr/bin/valgrind", "--tool=callgrind",
                       "--log-file=" + (dir / "log").string(),
                       "--callgrind-out-file=" + (dir / "out").string(), program};
    std::optional<double> perFrame;
    {
        PtyTerminal t(options);
        const bool there = t.waitUntil([&] { return e2e::menuReady(t); }, 60s) &&
                           (thanks ? e2e::openThanksScreen(t) : e2e::openAbandonScreen(t));
        if (there) {
            // The row cache has met each of the cycle's rows twice: the
            // steady frames, as a caller who stays sees them.
            idleFor(t, 3000ms);
            const std::string pid = std::to_string(t.pid());
            runTool({"callgrind_control", "-z", pid});
            idleFor(t, span);
            runTool({"callgrind_control", "-d", pid});
            idleFor(t, 500ms);
            const std::optional<Dump> dump =
                lastDump(dir, std::string("callgrind.") + (thanks ? "thanks" : "abandon") + "." +
                                  std::filesystem::path(program).filename().string());
            if (dump && dump->writes > 0) {
                perFrame = dump->instructions / static_cast<double>(dump->writes);
            }
        }
        t.send(std::string(e2e::key::Enter));
        t.waitForEnd(30s);
    }
    std::filesystem::remove_all(dir);
    return perFrame;
}

int instructionRuns(int runs, const std::vector<std::string>& programs) {
    using namespace std::chrono_literals;
    std::printf("| program | abandon, instructions a frame | thanks |\n|---|---|---|\n");
    for (const std::string& program : programs) {
        std::array<std::string, 2> figures;
        for (int run = 0; run < runs; ++run) {
            for (const bool thanks : {false, true}) {
                const auto ir = instructionsPerFrame(program, thanks, 4200ms);
                std::string& f = figures[thanks ? 1 : 0];
                if (!f.empty()) f += ", ";
                f += ir ? fixed(*ir, 0) : std::string("-");
            }
        }
        row(program, figures[0], figures[1]);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    // Absolute: each program starts in a fresh directory of its own.
    const std::string here =
        std::filesystem::absolute(std::filesystem::path(argv[0])).parent_path().string();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string loop = beside(here, "minimal_loop");
    if (args.size() >= 2 && args[0].rfind("--", 0) == 0) {
        const int count = std::max(1, std::atoi(args[1].c_str()));
        std::vector<std::string> programs;
        for (std::size_t i = 2; i < args.size(); ++i) {
            programs.push_back(std::filesystem::absolute(args[i]).string());
        }
        if (programs.empty()) programs.emplace_back(VX_BINARY);
        if (args[0] == "--animations" && !loop.empty()) {
            return animationRounds(count, programs, loop);
        }
        if (args[0] == "--slow-lines") return slowLineRuns(count, programs.front());
        if (args[0] == "--instructions") return instructionRuns(count, programs);
        std::fprintf(stderr, "pty_bench: unknown %s\n", args[0].c_str());
        return 2;
    }
    const std::string program =
        std::filesystem::absolute(argc > 1 ? argv[1] : std::string(VX_BINARY)).string();
    const std::string ncurses = beside(here, "ncurses_frames");
    const bool haveDialog = std::filesystem::exists("/usr/bin/dialog");
    constexpr int runs = 5;
    std::fprintf(stderr, "benchmarking %s\n", program.c_str());

    // The same frames through our renderer and through ncurses.
    const std::vector<ModelFrame> frames = modelFrames();
    const auto ours = rendererBytes(frames, ansi::Blanking::Erase);
    const auto spaces = rendererBytes(frames, ansi::Blanking::Spaces);
    const auto theirs = ncursesBytes(ncurses, frames);
    std::map<std::string, std::array<std::size_t, 4>> byPhase;  // ours, spaces, ncurses, frames
    std::array<std::size_t, 4> whole{};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto& p = byPhase[frames[i].phase];
        const std::array<std::size_t, 4> add = {ours[i], spaces[i], theirs ? (*theirs)[i] : 0, 1};
        for (std::size_t k = 0; k < 4; ++k) {
            p[k] += add[k];
            whole[k] += add[k];
        }
    }

    // The real binary: the artist run, median of `runs` by total bytes.
    std::vector<RunFigures> artist;
    artist.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) artist.push_back(artistRun(program));
    std::sort(artist.begin(), artist.end(),
              [](const RunFigures& a, const RunFigures& b) { return a.menuMs < b.menuMs; });
    const RunFigures& a = artist[runs / 2];

    std::vector<double> firstByte;
    std::vector<double> toMenu;
    std::vector<double> dialogFirst;
    std::vector<double> dialogMenu;
    for (int i = 0; i < runs; ++i) {
        const StartUp s = startUp(launch(program), e2e::menuReady);
        firstByte.push_back(s.firstByteMs);
        toMenu.push_back(s.menuMs);
        if (haveDialog) {
            e2e::LaunchOptions d;
            d.command = {
                "/usr/bin/dialog", "--menu", "vexari",    "12", "40",        "4", "1",
                "Artist App",      "2",      " Site App", "3",  " Mod. App", "4", "Quit 2 Dos"};
            const StartUp ds = startUp(d, dialogMenuShown);
            dialogFirst.push_back(ds.firstByteMs);
            dialogMenu.push_back(ds.menuMs);
        }
    }
    // The title's own pauses: 23 frames of 3000 steps of 10 microseconds.
    const double titlePausesMs = 23 * 3000 * 0.01;

    std::vector<Animation> abandon;
    abandon.reserve(static_cast<std::size_t>(runs));
    std::vector<ProcSample> abandonFloor;
    std::vector<ProcSample> thanksFloor;
    for (int i = 0; i < runs; ++i) {
        abandon.push_back(abandonAnimation(program));
        if (!loop.empty()) {
            abandonFloor.push_back(minimalLoop(loop, 70, abandon.back().bytesPerFrame));
            thanksFloor.push_back(
                minimalLoop(loop, 50, artist[static_cast<std::size_t>(i)].thanksBytesPerFrame));
        }
    }
    auto cpuOf = [](const auto& list, auto get) {
        std::vector<double> v;
        v.reserve(list.size());
        for (const auto& x : list) v.push_back(get(x));
        return median(v);
    };
    const double abandonCpu = cpuOf(abandon, [](const Animation& x) { return x.cpu.cpuMs; });
    const double thanksCpu = cpuOf(artist, [](const RunFigures& x) { return x.thanks.cpuMs; });
    const double abandonFloorCpu = cpuOf(abandonFloor, [](const ProcSample& x) { return x.cpuMs; });
    const double thanksFloorCpu = cpuOf(thanksFloor, [](const ProcSample& x) { return x.cpuMs; });

    // 100 idle sessions at the menu at once.
    constexpr int sessions = 100;
    long totalKb = 0;
    {
        std::vector<std::unique_ptr<PtyTerminal>> all;
        all.reserve(static_cast<std::size_t>(sessions));
        for (int i = 0; i < sessions; ++i) {
            all.push_back(std::make_unique<PtyTerminal>(launch(program)));
        }
        for (auto& t : all) t->waitUntil([&] { return e2e::menuReady(*t); }, 20s);
        idleFor(*all.front(), 200ms);
        for (auto& t : all) totalKb += privateKb(t->pid());
    }

    std::printf("| figure | vexari-apply | anchor |\n|---|---|---|\n");
    if (theirs) {
        row("model frames of the artist run, through the renderer (" +
                std::to_string(frames.size()) + " frames)",
            std::to_string(whole[0]) + " bytes (spaces only: " + std::to_string(whole[1]) + ")",
            "ncurses " + std::to_string(whole[2]) + " = " +
                ratio(static_cast<double>(whole[0]), static_cast<double>(whole[2])));
        if (a.requestBytes > 0) {
            const auto withRequests = static_cast<double>(whole[0] + a.requestBytes);
            row("  with the binary's pacing requests (" + std::to_string(a.requestBytes) +
                    " bytes)",
                fixed(withRequests, 0) + " bytes",
                "ncurses " + std::to_string(whole[2]) + " = " +
                    ratio(withRequests, static_cast<double>(whole[2])));
        }
        for (const char* phase : {"title", "menu", "form paint", "typing", "thanks"}) {
            const auto& p = byPhase[phase];
            row(std::string("  ") + phase + " (" + std::to_string(p[3]) + " frames)",
                std::to_string(p[0]) + " bytes",
                "ncurses " + std::to_string(p[2]) + " = " +
                    ratio(static_cast<double>(p[0]), static_cast<double>(p[2])));
        }
    } else {
        row("model frames of the artist run", std::to_string(whole[0]) + " bytes",
            "ncurses anchor not built");
    }
    for (const char* phase : {"title", "menu", "form paint", "typing", "thanks"}) {
        const Tally& p = a.phases.at(phase);
        row(std::string("binary: ") + phase,
            std::to_string(p.bytes) + " bytes, " + std::to_string(p.writes) + " writes");
    }
    row("binary: whole artist run", std::to_string(a.totalBytes) + " bytes");
    row("bytes per typed key (median)",
        fixed(median(a.typedBytes)) + ", " + fixed(median(a.typedWrites), 0) + " write");
    row("bytes per Backspace after a typed key / after a Backspace (median)",
        fixed(median(a.backspaceBytes)) + " / " + fixed(median(a.furtherBackspaceBytes)) + ", " +
            fixed(median(a.backspaceWrites), 0) + " write");
    row("writes per frame: title and menu (24 frames)",
        fixed(static_cast<double>(a.phases.at("title").writes) / 24.0, 2));
    row("key-to-echo latency, median / p99",
        fixed(median(a.latencyMs), 2) + " / " + fixed(percentile(a.latencyMs, 0.99), 2) + " ms" +
            (a.stuckKeys > 0 ? " (" + std::to_string(a.stuckKeys) + " keys without echo)" : ""));
    row("idle at the menu, 1 s: CPU, wake-ups, voluntary switches",
        fixed(a.idleMenu.cpuMs, 3) + " ms, " + std::to_string(a.idleMenu.runs) + ", " +
            std::to_string(a.idleMenu.voluntarySwitches));
    row("idle in a field, 1 s: CPU, wake-ups, voluntary switches",
        fixed(a.idleField.cpuMs, 3) + " ms, " + std::to_string(a.idleField.runs) + ", " +
            std::to_string(a.idleField.voluntarySwitches));
    if (!loop.empty()) {
        // A frame with one changed row, against the loop's frame: 70 ms and
        // 50 ms apart.
        const auto perFrame = [](double cpuMs, double periodMs) {
            return fixed(cpuMs * 1000.0 / (2000.0 / periodMs), 0) + " us a frame";
        };
        row("abandon animation, CPU in 2 s",
            fixed(abandonCpu, 2) + " ms, " + perFrame(abandonCpu, 70),
            "minimal loop " + fixed(abandonFloorCpu, 2) + " ms, " + perFrame(abandonFloorCpu, 70) +
                " = " + ratio(abandonCpu, abandonFloorCpu));
        row("thanks animation, CPU in 2 s", fixed(thanksCpu, 2) + " ms, " + perFrame(thanksCpu, 50),
            "minimal loop " + fixed(thanksFloorCpu, 2) + " ms, " + perFrame(thanksFloorCpu, 50) +
                " = " + ratio(thanksCpu, thanksFloorCpu));
    }
    row("start-up to the first byte", fixed(median(firstByte), 2) + " ms",
        haveDialog ? "dialog " + fixed(median(dialogFirst), 2) + " ms" : "");
    const double menuLessPauses = median(toMenu) - titlePausesMs;
    row("start-up to the menu, less the title's pauses (" + fixed(titlePausesMs, 0) + " ms)",
        fixed(menuLessPauses, 2) + " ms",
        haveDialog ? "dialog's menu " + fixed(median(dialogMenu), 2) +
                         " ms = " + ratio(menuLessPauses, median(dialogMenu))
                   : "");
    for (const int baud : {2400, 9600}) {
        const double ms = slowLineReaction(program, baud, 30s);
        row("Enter on the abandon screen after 30 s there, at " + std::to_string(baud) +
                " bps: until the end shows",
            ms < 0 ? std::string("did not get there") : fixed(ms, 0) + " ms", "goal < 1000 ms");
    }
    for (const auto& [slowness, name] :
         {std::pair{Slowness::SlowReader, "the pty at its default speed, a reader taking 2400 bps"},
          std::pair{Slowness::ClientDraws, "a client that draws at 2400 bps"}}) {
        std::string figures;
        for (const bool cp437 : {false, true}) {
            const double ms = slowLineReaction(program, 2400, 60s, slowness, cp437);
            if (!figures.empty()) figures += " / ";
            figures += ms < 0 ? std::string("did not get there") : fixed(ms, 0) + " ms";
        }
        row(std::string("Enter on the abandon screen after 60 s there, ") + name +
                ", UTF-8 / CP437: until the end shows",
            figures, "goal < 1000 ms");
    }
    row("private memory of " + std::to_string(sessions) + " idle sessions",
        fixed(static_cast<double>(totalKb) / 1024.0, 1) + " MiB, " +
            std::to_string(totalKb / sessions) + " KiB each");
    return 0;
}
