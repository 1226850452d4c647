#include "screens/title.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace vx::screens {

namespace {

using console::TextColor;
using namespace console::cp437::literals;

// The logo as two pictures per screen row: the glyphs, and under them a key
// that gives each cell its colour pair:
//   W white on black      w white on grey      g grey on black
//   d dark grey on black  D dark grey on grey  k black on grey
//   b blue on black       B light blue on black  L light blue on blue
// A blank key is a blank on black, which shows the same whatever its
// foreground, so it joins the run beside it instead of starting one.
struct PictureRow {
    std::string_view glyphs;  // CP437, one byte a cell, from column 1
    std::string_view key;
};

// clang-format off
constexpr std::array<PictureRow, LogoLastRow - LogoFirstRow + 1> kPicture = {{
    {"          ▄▄▄▄"_cp,
     "          WWWW"},
    {"       ▀▀▀    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp,
     "       WWW    WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
    {"          ██▓   ██▓ ▄███▓█▓▄ ██▓   ██▓ ▄███▓█▓▄ █▓▄██▓▄  ██▓"_cp,
     "          WWw   WWw WWWWwWwW WWw   WWw WWWWwWwW WwWWWwW  WWw"},
    {"         ░█▓▓   █▓▓ █▓▓  █▓▓ ▐█▓▌ ▐█▓▌ ▀▀   █▓▓ █▓▓▓▀█▓     ▒▒░░▓▓▒▒░░"_cp,
     "         bWww   Www Www  Www WWwW WWwW WW   Www WwwwWWw     BBBBbbbbbb"},
    {"    ░▒▓░▒░█▓▒   █▓▒ █▓▒  █▓▒  ▀█▒▄█▒▀  ▄█▓▓▓▓▒▀ █▓▒  ▀▀  █▓▒▒▒░░▒▒▒░░▓▓▓▒▒░░░"_cp,
     "    bbbBBLWww   Www Www  Www  WWwWWwW  WWwwwwwW Www  WW  WwwLLLLBBBBBbbbbbbbb"},
    {"  ░▒▓░▒░▒▓▐▓█▌ ▐▓█▌ ▓▒▒▒▒▒▒█   ▐▓▒█▌   ▓▒█▀▀▓▒█ ▓▒█      ▓▒█▓▓▒▒░░▒▒▒░░▓▓▒▒░░░"_cp,
     "  bbbBBLLLWwgW WwgW wwwwwwwg   WwwgW   wwgWWwwg wwg      wwgLLLLLLBBBBBbbbbbbb"},
    {"░░▒▓░▒▒░▒▓▓▒░█▓▒░█▓▓▒░█▓▓▓▓▓▓▓▄▒█▀▒█▄▓▓▒░█▓▓▒░█▓▒░█▓▓▓▓▓▓▒░█▓▓▒▒▒░░▒▒▒░░▓▓▓▒▒░░░"_cp,
     "bbbbBBBLLLLwwgLwwgLLwwgLLLLLLLWwgWwgWLLwwgLLwwgLwwgLLLLLLwwgLLLLLLLBBBBBbbbbbbbb"},
    {" ░░▒▓░▒░▒▓ ▐░▓▄░▓▌  ░█▓  ▄▄▄ ▐░▓▌ ▐░▓▌ ░█▓  ░█▓ ░█▓      ░█▓▓▓▒▒▒░░▒▒▒░░▓▓▓▒▒░░░"_cp,
     " bbbbBBLLL gwggwgg  wgg  ggg gwgg gwgg wgg  wgg wgg      wggLLLLLLLBBBBBbbbbbbbb"},
    {"   ░▒▓░▒░▒  ▀█▓█▀   ▀█▓▓▓▓█▀ █▓█   █▓█ ▀█▓▓█▀██ █▓█      █▓█▒▒░░░▒▒▒░░░▓▓▓▒▒▒░░░"_cp,
     "   bbbBBLL  dggdd   dgggggdd ggd   ggd dgggddgd ggd      ggdLLLLLBBBBBBbbbbbbbbb"},
    {"     ░░▒▒▓▓▓▓▀▀▀▓▓▓▓▓▀▀▀▀▀▀▓▓▀▀▀▓▓▓▀▀▀▓▓▀▀▀▀▓▀qz!▀▀▓▓▓▓▓▓▀▀▀▓▓▓▓▒▒▒▒░░░░░"_cp,
     "     bbbbbbbbdddbbbbbddddddbbgdgbbbgdgbbddddbgdddggbbbbbbgdgbbbbbbbbbbbbb"},
    {"                 ░   ░░░░░░  ░░░   ░░░  ░░░░ ░░ ░░░      ░░░   ░"_cp,
     "                 ggggggggggggggggggggggggggggggggggggggggggggggg"},
}};
// clang-format on

struct Pair {
    TextColor fg;
    TextColor bg;
    friend constexpr bool operator==(const Pair&, const Pair&) = default;
};

consteval Pair pairOf(char key) {
    switch (key) {
        case 'W':
            return {TextColor::White, TextColor::Black};
        case 'w':
            return {TextColor::White, TextColor::LightGrey};
        case 'g':
            return {TextColor::LightGrey, TextColor::Black};
        case 'd':
            return {TextColor::DarkGrey, TextColor::Black};
        case 'D':
            return {TextColor::DarkGrey, TextColor::LightGrey};
        case 'k':
            return {TextColor::Black, TextColor::LightGrey};
        case 'b':
            return {TextColor::Blue, TextColor::Black};
        case 'B':
            return {TextColor::LightBlue, TextColor::Black};
        case 'L':
            return {TextColor::LightBlue, TextColor::Blue};
        default:
            throw "unknown colour key";
    }
}

// The pair a blank-keyed cell is written in: that of the cell before it when
// that is on black, else that of the next keyed cell when on black, else the
// first pair on black in the row.
consteval Pair blankPair(const PictureRow& row, std::size_t at, const Pair* before) {
    if (before != nullptr && before->bg == TextColor::Black) return *before;
    for (std::size_t i = at + 1; i < row.key.size(); ++i) {
        if (row.key[i] == ' ') continue;
        const Pair next = pairOf(row.key[i]);
        if (next.bg == TextColor::Black) return next;
        break;
    }
    for (const char key : row.key) {
        if (key != ' ' && pairOf(key).bg == TextColor::Black) return pairOf(key);
    }
    throw "a row with blanks needs a pair on black";
}

constexpr std::size_t kMaxRuns = 40;

struct Row {
    std::array<LogoRun, kMaxRuns> runs{};
    std::size_t count = 0;
};

// Splits a picture row into runs of one colour pair each.
consteval Row toRuns(const PictureRow& picture) {
    if (picture.glyphs.size() != picture.key.size()) throw "glyphs and key differ in length";
    if (picture.glyphs.size() > 80) throw "a logo row is at most 80 cells";
    Row row;
    Pair current{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < picture.key.size(); ++i) {
        const char key = picture.key[i];
        if (key == ' ' && picture.glyphs[i] != ' ') throw "a glyph without a colour";
        const Pair pair =
            key == ' ' ? blankPair(picture, i, i == 0 ? nullptr : &current) : pairOf(key);
        if (i != 0 && pair == current) continue;
        if (i != 0) {
            if (row.count == kMaxRuns) throw "too many runs in a row";
            row.runs[row.count++] = {picture.glyphs.substr(start, i - start), current.fg,
                                     current.bg};
        }
        current = pair;
        start = i;
    }
    if (row.count == kMaxRuns) throw "too many runs in a row";
    row.runs[row.count++] = {picture.glyphs.substr(start), current.fg, current.bg};
    return row;
}

consteval std::array<Row, kPicture.size()> toLogo() {
    std::array<Row, kPicture.size()> logo{};
    for (std::size_t r = 0; r < kPicture.size(); ++r) logo[r] = toRuns(kPicture[r]);
    return logo;
}

constexpr std::array<Row, kPicture.size()> kLogo = toLogo();

// The title, typed one letter a frame: each letter shows dark grey, then
// light grey, then white, and every letter is followed by a space.
constexpr std::string_view kTitle = "application.generator";
constexpr int kTitleRow = 4;
constexpr int kTitleColumn = 21;
constexpr int kTitleFrames = static_cast<int>(kTitle.size()) + 2;
constexpr int kFrameDelay = 3000;

void paintLogo(console::Console& console) {
    for (int row = LogoFirstRow; row <= LogoLastRow; ++row) {
        for (const LogoRun& run : logoRow(row)) {
            console.setColor(run.fg, run.bg);
            console.writeText(run.text);
        }
        // Full rows leave the cursor waiting at their end, so this moves one
        // row, not two.
        console.writeLine();
    }
}

std::string spaced(std::string_view letters) {
    std::string out;
    for (const char letter : letters) {
        out += letter;
        out += ' ';
    }
    return out;
}

// Frame k (1-based): the letters before k-1 in white, letter k-1 in light
// grey, letter k in dark grey, as far as each exists.
void typeFrame(console::Console& console, int k) {
    struct Piece {
        TextColor color;
        std::string text;
    };
    std::array<Piece, 3> pieces{};
    std::size_t count = 0;
    const auto letters = static_cast<std::size_t>(k);
    if (k >= 3) pieces[count++] = {TextColor::White, spaced(kTitle.substr(0, letters - 2))};
    if (k >= 2 && k <= 22)
        pieces[count++] = {TextColor::LightGrey, spaced(kTitle.substr(letters - 2, 1))};
    if (k <= 21)
        pieces[count++] = {TextColor::DarkGrey, std::string(kTitle.substr(letters - 1, 1))};
    console.placeCursor(kTitleRow, kTitleColumn);
    for (std::size_t i = 0; i < count; ++i) {
        console.setColor(pieces[i].color);
        if (i + 1 == count) {
            console.writeLine(pieces[i].text);
        } else {
            console.writeText(pieces[i].text);
        }
    }
}

}  // namespace

std::span<const LogoRun> logoRow(int row) {
    const Row& runs = kLogo[static_cast<std::size_t>(row - LogoFirstRow)];
    return {runs.runs.data(), runs.count};
}

void showTitle(console::Console& console) {
    console.clearScreen();
    for (int i = 0; i < LogoFirstRow - 1; ++i) console.writeLine();
    paintLogo(console);
    for (int k = 1; k <= kTitleFrames; ++k) {
        typeFrame(console, k);
        console.delayLoop(kFrameDelay);
    }
    // The last frame's row end left the cursor at row 5, column 1.
}

}  // namespace vx::screens
