// Whole runs through a form: to the file and the closing screen, into the
// abandon screen, and into the error line when the file cannot be written.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The rule under the header, as the screen shows it.
std::string screenRule() {
    return "█" + repeat("▀", 77) + "▓";
}

// Splits a file at CR LF; a missing final CR LF shows as an unended last line.
std::vector<std::string> crlfLines(const std::string& bytes, bool& endsWithCrlf) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(bytes.substr(start, at - start));
    }
    endsWithCrlf = start == bytes.size();
    if (!endsWithCrlf) lines.push_back(bytes.substr(start));
    return lines;
}

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Field {
    int row;
    int column;
    std::string_view typed;   // as the keyboard sends it (UTF-8)
    std::string_view shown;   // what the field then shows from its column
    std::string_view stored;  // the answer as the file holds it (CP437)
    std::string_view label;   // the file's label, UTF-8
};

// One answer per field of the artist form, in its order, chosen so that
// every filter, an empty answer and the longest answers pass through.
const std::array<Field, 25> kArtistAnswers = {{
    {9, 23, "z\u00efrcon", "z\u00efrcon", "z\x8brcon", "▒ ...... handle. "},
    {10, 23, "ab", "ab", "ab", "  ......... abb. "},
    {11, 23, "5551234567", "555.123.4567", "(555)123-4567", "░  voice number. "},
    {12, 23, "jOHN smith", "John Smith", "John Smith", "  ..... 1stname. "},
    {13, 23, "2x7", "27", "27", "  ......... age. "},
    {14, 23, "4155", "415", "415", "  ......... a/c. "},
    {15, 23, "zircon@vexari.example", "zircon@vexari.example", "zircon@vexari.example",
     "  ........ inet. "},
    {16, 23, "none", "none", "none", "  . past affils. "},
    {17, 23, "", "", "", "  . current aff. "},
    {18, 23, "ansi/vga", "ansi/vga", "ansi/vga", "   ansi/asc/vga. "},
    {19, 23, "six years", "six years", "six years", "  ....... years. "},
    {20, 23, "both", "both", "both", "  .... font pic. "},
    {21, 23, "9", "9", "9", "  ........ rate. "},
    {22, 23, "800 lines", "800 lines", "800 lines", "  ..... longest. "},
    {23, 23, "nope", "nope", "nope", "  ...... charge? "},
    {10, 49, "duskwell", "duskwell", "duskwell", "   board ansi 1. "},
    {11, 49, "the matrix", "the matrix", "the matrix", "   board ansi 2. "},
    {12, 49, "", "", "", "   board ansi 3. "},
    {13, 62, "qz and the others", "qz and the others", "qz and the others", "  . fav. artist. "},
    {14, 61, "vexari and friends!", "vexari and friends!", "vexari and friends!",
     "  .. fav. group. "},
    {16, 49, "i draw with blocks", "i draw with blocks", "i draw with blocks", "  . essay line1. "},
    {17, 49, "and half blocks", "and half blocks", "and half blocks", "  . essay line2. "},
    {18, 49, "", "", "", "  . essay line3. "},
    {19, 49, "", "", "", "  . essay line4. "},
    {20, 49, "lates..", "lates..", "lates..", "  . essay line5. "},
}};

TEST(ArtistApplication, ACompleteRunWritesTheFileAndShowsTheThanksScreen) {
    PtyTerminal t;
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    std::array<std::string, 6> headerRows;
    for (int r = 1; r <= 6; ++r)
        headerRows[static_cast<std::size_t>(r - 1)] = trimRight(t.rowText(r));
    EXPECT_EQ(t.text(7, 1, 79), screenRule());
    EXPECT_EQ(t.text(9, 6, 16), "whats yer handle");

    int n = 0;
    for (const auto& field : kArtistAnswers) {
        ++n;
        t.send(field.typed);
        if (!field.shown.empty()) {
            ASSERT_TRUE(t.waitForText(field.row, field.column, field.shown))
                << "field " << n << " did not echo " << field.shown << "\n"
                << t.dump();
            EXPECT_EQ(t.cell(field.row, field.column).fg, kWhite) << "field " << n;
        }
        // Tab ends a field as Enter does.
        t.send(n == 18 ? key::Tab : key::Enter);
    }

    const std::string second = " just use the vexari matrix choice.. " + boardPhoneNumber() +
                               ".. nUp:" + boardNewUserPassword() + "!";
    ASSERT_TRUE(t.waitUntil([&] {
        return t.text(1, 1, 80) == std::string(kThanksFirst) + "   " &&
               t.text(2, 7, static_cast<int>(second.size())) == second &&
               t.text(3, 35, 8) == "smAck me";
    })) << t.dump();
    EXPECT_EQ(t.text(2, 1, 6), "      ");
    EXPECT_EQ(t.cell(1, 2).fg, kWhite);
    EXPECT_EQ(t.cell(2, 8).fg, kWhite);
    EXPECT_FALSE(t.cursorVisible()) << "the cursor shows on the closing screen";
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(trimRight(t.rowText(row)), "") << "row " << row;

    t.send(key::Enter);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    expectTerminalHandedBack(t);

    // Only the application itself is left behind: no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(t.directory())) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names, std::vector<std::string>{"ab-vxri.app"});

    const auto bytes = readFile(t.directory() / "ab-vxri.app");
    ASSERT_TRUE(bytes);
    bool endsWithCrlf = false;
    const auto lines = crlfLines(*bytes, endsWithCrlf);
    EXPECT_TRUE(endsWithCrlf) << "the last line is not ended by CR LF";
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(bytes->find('\x1a'), std::string::npos);

    constexpr std::array<std::size_t, 8> headerLengths = {79, 75, 78, 75, 79, 77, 78, 78};
    for (std::size_t i = 0; i < headerLengths.size(); ++i) {
        EXPECT_EQ(lines[i].size(), headerLengths[i]) << "header line " << i + 1;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cp437ToUtf8(lines[i]), headerRows[i])
            << "file line " << i + 1 << " differs from the form";
    }
    EXPECT_EQ(cp437ToUtf8(lines[6]), "█" + repeat("▀", 77));
    EXPECT_EQ(cp437ToUtf8(lines[7]),
              "▓" + std::string(24, ' ') + "artist application..." + std::string(32, ' '));

    std::size_t size = 0;
    for (std::size_t i = 0; i < 8; ++i) size += lines[i].size() + 2;
    for (std::size_t i = 0; i < kArtistAnswers.size(); ++i) {
        const auto& field = kArtistAnswers[i];
        const std::string& line = lines[8 + i];
        EXPECT_EQ(cp437ToUtf8(line.substr(0, 17)), field.label) << "body line " << i + 1;
        EXPECT_EQ(line.substr(17), field.stored) << "body line " << i + 1;
        size += 17 + field.stored.size() + 2;
    }
    EXPECT_EQ(bytes->size(), size);
}

TEST(ArtistApplication, EscInAFieldLeadsToTheAbandonScreenAndKeepsTheOldFile) {
    const std::string old = "an older application\r\n";
    LaunchOptions options;
    options.prepare = [&](const fs::path& dir) {
        std::ofstream(dir / "ab-vxri.app", std::ios::binary) << old;
    };
    PtyTerminal t(options);
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    t.send("zircon\rab\r55");
    ASSERT_TRUE(t.waitForText(11, 23, "55")) << t.dump();
    t.send(key::Esc);

    ASSERT_TRUE(t.waitUntil([&] { return t.text(8, 1, 80) == std::string(kPlea) + "    "; }))
        << t.dump();
    EXPECT_EQ(t.text(7, 1, 79), screenRule());
    EXPECT_EQ(t.text(1, 71, 9), "qz.vexari");
    // Here the header is written in the one colour in force: white on black.
    for (int row = 1; row <= 8; ++row) {
        for (int c = 1; c <= 80; ++c) {
            const Cell cell = t.cell(row, c);
            if (cell.glyph == " ") continue;
            EXPECT_EQ(cell.fg, kWhite) << "row " << row << " column " << c;
            EXPECT_EQ(cell.bg, kBlack) << "row " << row << " column " << c;
        }
    }
    EXPECT_FALSE(t.cursorVisible());

    // The box animates: its first frame, then the words at their right end.
    ASSERT_TRUE(t.waitForText(10, 30, "[Smack me ......]")) << t.dump();
    EXPECT_EQ(t.cell(10, 30).fg, kDarkGrey);
    EXPECT_EQ(t.cell(10, 31).fg, kWhite);
    EXPECT_EQ(t.cell(10, 32).fg, kLightGrey);
    EXPECT_EQ(t.cell(10, 40).fg, kDarkGrey);
    EXPECT_EQ(t.cell(10, 46).fg, kDarkGrey);
    ASSERT_TRUE(t.waitForText(10, 30, "[...... smack mE]")) << t.dump();
    EXPECT_EQ(t.cell(10, 45).fg, kWhite);

    // Keys other than Enter and Esc do not stop it.
    t.send("x\t\x1b[A");
    ASSERT_TRUE(t.waitForText(10, 30, "[Smack me ......]")) << t.dump();
    EXPECT_FALSE(t.ended());

    t.send(key::Enter);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(readFile(t.directory() / "ab-vxri.app"), old)
        << "the abandoned form touched the file";
    EXPECT_EQ(std::distance(fs::directory_iterator(t.directory()), fs::directory_iterator()), 1);
    expectTerminalHandedBack(t);
}

// Door hosts turn every LF the program writes into CR LF. Behind such a
// relay every screen of a whole application, in both encodings, must be the
// one a direct terminal shows; the harness compares the two after every read.
class BehindLfRelay : public testing::TestWithParam<bool> {};

TEST_P(BehindLfRelay, EveryScreenOfAnApplicationIsTheDirectOne) {
    LaunchOptions options;
    options.mirrorBehindLfRelay = true;
    if (GetParam()) options.lang = "C";  // a CP437 caller
    PtyTerminal t(options);
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    int n = 0;
    for (auto field : kArtistAnswers) {
        ++n;
        // A CP437 terminal types its own bytes for the handle's ï.
        if (GetParam() && n == 1) field.typed = field.shown = "zircon";
        t.send(field.typed);
        if (!field.shown.empty()) {
            ASSERT_TRUE(t.waitForText(field.row, field.column, field.shown))
                << "field " << n << "\n"
                << t.dump();
        }
        t.send(key::Enter);
    }
    ASSERT_TRUE(t.waitUntil([&] {
        return t.text(1, 1, static_cast<int>(kThanksFirst.size())) == kThanksFirst;
    })) << t.dump();
    t.waitUntil([] { return false; }, Millis(300));  // some pulses of the animation
    t.send(key::Enter);
    ASSERT_TRUE(t.waitForEnd()) << t.dump();
    EXPECT_EQ(t.relayDifference(), "") << t.dump();
}

INSTANTIATE_TEST_SUITE_P(ArtistApplication, BehindLfRelay, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Cp437" : "Utf8";
                         });

struct Unwritable {
    const char* name;
    std::string_view abbreviation;
    // A directory the test makes first; it must be left empty and alone.
    std::string_view directory;
};

class UnwritableFile : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableFile, GivesTheErrorLineOverTheFormAndLeavesNoFile) {
    const Unwritable& how = GetParam();
    LaunchOptions options;
    options.prepare = [&](const fs::path& dir) { fs::create_directory(dir / how.directory); };
    PtyTerminal t(options);
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    // All answers typed ahead at once; only the abbreviation is given.
    t.send("\r" + std::string(how.abbreviation) + "\r" + repeat("\r", 23));

    // After the last field the cursor stands at row 21, column 1.
    ASSERT_TRUE(t.waitForText(21, 1, kErrorLine)) << t.dump();
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(t.text(8, 30, 18), "artist application")
        << "the error line should stand over the form";
    expectTerminalHandedBack(t);
    EXPECT_NE(t.text(1, 1, 40), kThanksFirst.substr(0, 40)) << "the thanks screen ran";

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(t.directory())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{std::string(how.directory)})
        << "a stray file was left";
    EXPECT_TRUE(fs::is_empty(t.directory() / how.directory)) << "something was written into it";
}

INSTANTIATE_TEST_SUITE_P(ArtistApplication, UnwritableFile,
                         testing::Values(
                             // The name is taken by a directory.
                             Unwritable{"NameIsADirectory", "ab", "ab-vxri.app"},
                             // A slash would lead the file out of the working directory.
                             Unwritable{"AbbreviationWithASlash", "a/", "a"}),
                         [](const testing::TestParamInfo<Unwritable>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace vx::e2e
