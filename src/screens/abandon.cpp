#include "screens/abandon.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/failure.hpp"
#include "console/keys.hpp"
#include "screens/form_header.hpp"

namespace vx::screens {

namespace {

using console::TextColor;

constexpr std::string_view kPlea =
    "    hope ya fill this app out.. we need more modders/artists/sites! lates.. ";

constexpr int kBoxRow = 10;
constexpr int kBoxColumn = 30;
constexpr std::string_view kBox = "[               ]";
constexpr int kFrameDelay = 7000;

struct Run {
    TextColor color;
    std::string_view text;
};

struct Frame {
    bool box;                 // the cycle's first frame redraws the box first
    std::array<Run, 5> runs;  // from row 10, column 31; unused runs are empty
};

constexpr TextColor W = TextColor::White;
constexpr TextColor G = TextColor::LightGrey;
constexpr TextColor D = TextColor::DarkGrey;

// The words slide right and back while a capital letter runs through them.
// clang-format off
constexpr std::array<Frame, 15> kCycle = {{
    {true, {{{W, "S"}, {G, "mack me "}, {D, "......"}}}},
    {false, {{{G, " s"}, {W, "M"}, {G, "ack me "}, {D, "....."}}}},
    {false, {{{D, ". "}, {G, "sm"}, {W, "A"}, {G, "ck me "}, {D, "...."}}}},
    {false, {{{D, ".. "}, {G, "sma"}, {W, "C"}, {G, "k me "}, {D, "..."}}}},
    {false, {{{D, "... "}, {G, "smac"}, {W, "K"}, {G, " me "}, {D, ".."}}}},
    {false, {{{D, ".... "}, {G, "smack me "}, {D, "."}}}},
    {false, {{{D, "..... "}, {G, "smack "}, {W, "M"}, {G, "e"}}}},
    {false, {{{D, "...... "}, {G, "smack m"}, {W, "E"}}}},
    {false, {{{D, "..... "}, {G, "smack "}, {W, "M"}, {G, "e "}}}},
    {false, {{{D, ".... "}, {G, "smack me "}, {D, "."}}}},
    {false, {{{D, "... "}, {G, "smac"}, {W, "K"}, {G, " me "}, {D, ".."}}}},
    {false, {{{D, ".. "}, {G, "sma"}, {W, "C"}, {G, "k me "}, {D, "..."}}}},
    {false, {{{D, ". "}, {G, "sm"}, {W, "A"}, {G, "ck me "}, {D, "...."}}}},
    {false, {{{G, " s"}, {W, "M"}, {G, "ack me "}, {D, "....."}}}},
    {false, {{{W, "S"}, {G, "mack me "}, {D, "......"}}}},
}};
// clang-format on

void drawFrame(console::Console& console, const Frame& frame) {
    if (frame.box) {
        console.setColor(D);
        console.placeCursor(kBoxRow, kBoxColumn);
        console.writeLine(kBox);
    }
    console.placeCursor(kBoxRow, kBoxColumn + 1);
    std::size_t used = 0;
    while (used < frame.runs.size() && !frame.runs[used].text.empty()) ++used;
    for (std::size_t i = 0; i < used; ++i) {
        console.setColor(frame.runs[i].color);
        if (i + 1 == used) {
            console.writeLine(frame.runs[i].text);
        } else {
            console.writeText(frame.runs[i].text);
        }
    }
}

bool endsScreen(const std::string& key) {
    return key == console::keys::Enter || key == console::keys::Esc;
}

}  // namespace

void showAbandonScreen(console::Console& console) {
    console.clearScreen();
    console.hideCursor();
    // In the colours the form left in force: one colour, unlike on the forms.
    for (const std::string_view row : FormHeader) console.writeLine(row);
    console.writeLine(kPlea);
    for (std::size_t frame = 0;; frame = (frame + 1) % kCycle.size()) {
        if (endsScreen(console.pollKey())) console::endProgram();
        drawFrame(console, kCycle[frame]);
        console.delayLoop(kFrameDelay);
    }
}

}  // namespace vx::screens
