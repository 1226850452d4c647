// Whole runs replayed through a real terminal emulator (libvterm): every
// frame the renderer sends must leave the emulator showing exactly the
// model's screen, glyph, colours and cursor, in every output mode, straight
// and behind the hosts that change line ends on the way.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "ansi/renderer.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "console/palette.hpp"
#include "unit/support/colour_order.hpp"
#include "unit/support/kept_files.hpp"
#include "unit/support/scratch_directory.hpp"
#include "unit/support/scripted_runs.hpp"

namespace vx::ansi {
using namespace vx::console;

namespace {

// The PC colour an emulator cell shows, or -1 for the terminal's default or
// anything no PC colour matches.
int pcColor(const VTermColor& c, bool foreground, bool bold, bool boldIsBright) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int index = c.indexed.idx;
        if (index >= 16) return -1;
        if (foreground && boldIsBright && bold && index < 8) index += 8;
        return vx::testing::pcFromAnsi[static_cast<std::size_t>(index)];
    }
    for (std::size_t i = 0; i < vgaPalette.size(); ++i) {
        const Rgb& vga = vgaPalette[i];
        if (vga.r == c.rgb.red && vga.g == c.rgb.green && vga.b == c.rgb.blue) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

struct Mode {
    const char* name;
    Encoding encoding;
    ColorMode colors;
    Blanking blanking;
    Repeat repeat;
};

// What lies between the program and the terminal: nothing, a door host that
// turns every LF into CR LF, or a telnet server that sends CR as CR NUL.
enum class Host : std::uint8_t { Direct, LfToCrLf, CrToCrNul };
constexpr std::array<const char*, 3> kHostNames = {"", "BehindLfRelay", "BehindCrNul"};

// Renders each frame into an emulator and holds it beside the model.
class ReplayDisplay : public Display {
  public:
    ReplayDisplay(const Mode& mode, Host host)
        : mode_(mode),
          host_(host),
          renderer_(TerminalProfile{.encoding = mode.encoding,
                                    .colors = mode.colors,
                                    .blanking = mode.blanking,
                                    .repeat = mode.repeat}),
          vt_(vterm_new(Screen::Rows, Screen::Columns), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        static VTermScreenCallbacks callbacks{};
        callbacks.settermprop = onProp;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
        // A shell's leftovers in other colours, for the first frame to clear.
        feed("\x1b[44;33mleft over\r\n by the shell\x1b[0m");
        feed(std::string(Renderer::start()));
    }

    void present(const Screen& screen) override {
        const std::string bytes = renderer_.render(screen);
        feed(bytes);
        ++frames;
        const std::string mismatch = compare(screen);
        if (!mismatch.empty() && firstMismatch.empty()) {
            firstMismatch = "frame " + std::to_string(frames) + ": " + mismatch;
        }
    }

    int frames = 0;
    std::string firstMismatch;

  private:
    static int onProp(VTermProp prop, VTermValue* value, void* self) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<ReplayDisplay*>(self)->cursorVisible_ = value->boolean != 0;
        }
        return 1;
    }

    void feed(const std::string& sent) {
        std::string bytes;
        for (const char ch : sent) {
            if (ch == '\n' && host_ == Host::LfToCrLf) bytes += '\r';
            bytes += ch;
            if (ch == '\r' && host_ == Host::CrToCrNul) bytes += '\0';
        }
        if (mode_.encoding == Encoding::Utf8) {
            vterm_input_write(vt_.get(), bytes.data(), bytes.size());
            return;
        }
        // The emulator speaks UTF-8; a CP437 terminal shows raw bytes as glyphs.
        std::string utf8;
        for (const char ch : bytes) {
            const auto byte = static_cast<std::uint8_t>(ch);
            if (byte < 0x80) {
                utf8 += ch;
            } else {
                cp437::appendUtf8(utf8, byte);
            }
        }
        vterm_input_write(vt_.get(), utf8.data(), utf8.size());
    }

    std::string compare(const Screen& screen) const {
        const bool cursorShown = screen.cursorShape().visible;
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
        std::ostringstream why;
        if (cursorVisible_ != cursorShown) why << "cursor visible " << cursorVisible_ << "; ";
        // Shown, or hidden on text for a screen reader, the cursor stands
        // where the model's does.
        const bool onText =
            cp437::unicode[screen.cell(screen.shownCursorRow(), screen.shownCursorColumn()).ch] !=
            U' ';
        if ((cursorShown || onText) && (cursor.row + 1 != screen.shownCursorRow() ||
                                        cursor.col + 1 != screen.shownCursorColumn())) {
            why << "cursor at " << cursor.row + 1 << "," << cursor.col + 1 << " not "
                << screen.shownCursorRow() << "," << screen.shownCursorColumn() << "; ";
        }
        for (int row = 1; row <= Screen::Rows; ++row) {
            for (int column = 1; column <= Screen::Columns; ++column) {
                const Cell& want = screen.cell(row, column);
                VTermScreenCell have{};
                vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &have);
                const char32_t glyph = have.chars[0] == 0 ? U' ' : have.chars[0];
                const bool bold = have.attrs.bold != 0;
                const bool boldIsBright = mode_.colors == ColorMode::Bold;
                const int fg = pcColor(have.fg, true, bold, boldIsBright);
                const int bg = pcColor(have.bg, false, bold, boldIsBright);
                const bool blank = cp437::unicode[want.ch] == U' ';
                const bool underCursor = cursorShown && row == screen.shownCursorRow() &&
                                         column == screen.shownCursorColumn();
                const bool fgShows = !blank || underCursor;
                if (glyph != cp437::unicode[want.ch] || bg != static_cast<int>(want.bg) ||
                    (fgShows && fg != static_cast<int>(want.fg))) {
                    why << "cell " << row << "," << column << " shows U+" << std::hex
                        << static_cast<unsigned>(glyph) << std::dec << " fg " << fg << " bg " << bg
                        << ", model has byte " << static_cast<int>(want.ch) << " fg "
                        << static_cast<int>(want.fg) << " bg " << static_cast<int>(want.bg);
                    return why.str();
                }
            }
        }
        return why.str();
    }

    Mode mode_;
    Host host_;
    Renderer renderer_;
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
    bool cursorVisible_ = true;
};

// The script's keys; an empty one is a poll that finds no key.
class ScriptKeys : public KeySource {
  public:
    explicit ScriptKeys(testing::KeyScript keys) : keys_(std::move(keys)) {}
    std::string pollKey() override { return next_ < keys_.size() ? keys_[next_++] : ""; }
    std::string waitKey() override {
        while (next_ < keys_.size() && keys_[next_].empty()) ++next_;
        if (next_ == keys_.size()) throw std::runtime_error("the script ran out of keys");
        return keys_[next_++];
    }

  private:
    testing::KeyScript keys_;
    std::size_t next_ = 0;
};

class NoPause : public Pacer {
  public:
    void pause(int) override {}
};

struct Script {
    const char* name;
    testing::KeyScript (*keys)();
};

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}
void PrintTo(const Script& script, std::ostream* out) {
    *out << script.name;
}
void PrintTo(Host host, std::ostream* out) {
    *out << (host == Host::Direct ? "Direct" : kHostNames[static_cast<std::size_t>(host)]);
}

constexpr std::array<Mode, 6> kModes = {{
    {"Utf8Bright", Encoding::Utf8, ColorMode::Bright, Blanking::Erase, Repeat::Never},
    {"Cp437Bold", Encoding::Cp437, ColorMode::Bold, Blanking::Erase, Repeat::Never},
    {"TrueColor", Encoding::Utf8, ColorMode::TrueColor, Blanking::Erase, Repeat::Never},
    {"SpacesOnly", Encoding::Utf8, ColorMode::Bright, Blanking::Spaces, Repeat::Never},
    {"Utf8Repeating", Encoding::Utf8, ColorMode::Bright, Blanking::Erase, Repeat::Rep},
    {"Cp437Repeating", Encoding::Cp437, ColorMode::Bold, Blanking::Spaces, Repeat::Rep},
}};

constexpr std::array<Script, 4> kScripts = {{
    {"Artist", testing::artistRun},
    {"Abandon", testing::abandonRun},
    {"Quit", testing::quitRun},
    // Backspaces where a delete serves, in the modes that erase.
    {"RightColumn", testing::rightColumnRun},
}};

class RenderReplay : public testing::ScratchDirectory,
                     public ::testing::WithParamInterface<std::tuple<Mode, Script, Host>> {};

TEST_P(RenderReplay, EveryFrameShowsTheModelsScreen) {
    const auto& [mode, script, host] = GetParam();
    ReplayDisplay display(mode, host);
    ScriptKeys keys(script.keys());
    NoPause pacer;
    Console console(display, keys, pacer, mode.encoding);
    testing::KeptFiles files;
    EXPECT_THROW(app::runProgram(console, files), ProgramEnd);
    EXPECT_GT(display.frames, 20);
    EXPECT_EQ(display.firstMismatch, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RenderReplay,
    ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kScripts),
                       ::testing::Values(Host::Direct, Host::LfToCrLf, Host::CrToCrNul)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name +
               kHostNames[static_cast<std::size_t>(std::get<2>(info.param))];
    });

// Each of the 16 foregrounds on each of the 8 backgrounds shows as that
// colour in the emulator, in every mode: the PC's colour order reaches the
// terminal as the colour it names.
class ColourReplay : public ::testing::TestWithParam<Mode> {};

TEST_P(ColourReplay, EveryPairShowsAsTheModelsColours) {
    ReplayDisplay display(GetParam(), Host::Direct);
    Screen screen;
    screen.hideCursor();
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            screen.setColor(static_cast<TextColor>(fg), static_cast<TextColor>(bg));
            screen.placeCursor(bg + 1, fg + 1);
            screen.writeText("x");
        }
    }
    display.present(screen);
    EXPECT_EQ(display.firstMismatch, "");
}

INSTANTIATE_TEST_SUITE_P(Modes, ColourReplay, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::ansi
