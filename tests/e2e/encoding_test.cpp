// The terminal is asked which encoding it decodes: a locale that says
// otherwise must not garble the screen, and a terminal that does not answer
// leaves the choice to the locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

// Whether some SGR sequence sets a foreground of 90-97.
bool sendsBrightColours(const std::string& raw) {
    for (std::size_t at = raw.find("\x1b["); at != std::string::npos;
         at = raw.find("\x1b[", at + 1)) {
        const std::size_t end = raw.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || raw[end] != 'm') continue;
        std::string params = raw.substr(at + 2, end - at - 2) + ";";
        for (std::size_t p = 0, q; (q = params.find(';', p)) != std::string::npos; p = q + 1) {
            const std::string n = params.substr(p, q - p);
            if (n.size() == 2 && n[0] == '9' && n[1] <= '7') return true;
        }
    }
    return false;
}

struct Line {
    const char* name;
    const char* lang;
    bool decodesCp437;
    bool answers;
    bool sentAsCp437;
};

class EncodingProbe : public testing::TestWithParam<Line> {};

TEST_P(EncodingProbe, TheScreenReadsRightInTheTerminalsOwnEncoding) {
    const Line& line = GetParam();
    LaunchOptions options;
    options.lang = line.lang;
    options.decodesCp437 = line.decodesCp437;
    options.answersQueries = line.answers;
    PtyTerminal t(options);
    // Typed before the answer: kept, and taken by the menu in order.
    t.send(key::Down);
    ASSERT_TRUE(t.waitUntil([&] {
        return t.text(17, 33, 10) == "Artist App" && t.text(18, 34, 8) == "Site App" &&
               t.cell(18, 34).fg == kWhite;
    })) << t.dump();
    EXPECT_EQ(t.text(14, 47, 3), "qz!");
    EXPECT_EQ(t.cell(4, 21).fg, kWhite) << "the title's colour dialect is not the terminal's";
    EXPECT_EQ(t.cell(17, 33).fg, kLightGrey);

    const std::string& raw = t.rawOutput();
    const bool utf8Blocks = raw.find("\xE2\x96") != std::string::npos;
    EXPECT_EQ(utf8Blocks, !line.sentAsCp437) << "block glyphs in the wrong encoding";
    // ANSI-BBS colours (bold for the bright half) go with CP437.
    EXPECT_EQ(sendsBrightColours(raw), !line.sentAsCp437);
    // The answer never becomes a key: the menu still shows its second entry
    // and the program runs on.
    EXPECT_FALSE(t.ended()) << t.dump();
    t.send(key::Esc);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited && end->status == 0);
    expectTerminalHandedBack(t);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EncodingProbe,
    testing::Values(Line{"Cp437TerminalUtf8Locale", "C.UTF-8", true, true, true},
                    Line{"Utf8TerminalCLocale", "C", false, true, false},
                    Line{"SilentUtf8TerminalUtf8Locale", "C.UTF-8", false, false, false},
                    Line{"SilentCp437TerminalCLocale", "C", true, false, true}),
    [](const testing::TestParamInfo<Line>& info) { return info.param.name; });

// The file is named as the terminal spells it: an abbreviation with a letter
// above 127 comes out in UTF-8 for a UTF-8 terminal whatever the locale, and
// as its CP437 byte for an 8-bit one, however the letter was typed.
struct Spelling {
    const char* name;
    const char* lang;
    bool decodesCp437;
    std::string typed;     // "ü" as the terminal's keyboard sends it
    std::string fileName;  // as the directory then holds it
};

class FileNameSpelling : public testing::TestWithParam<Spelling> {};

TEST_P(FileNameSpelling, FollowsTheTerminalsAnswer) {
    LaunchOptions options;
    options.lang = GetParam().lang;
    options.decodesCp437 = GetParam().decodesCp437;
    PtyTerminal t(options);
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    t.send("x\r" + GetParam().typed + "b\r");
    ASSERT_TRUE(t.waitForText(10, 23, "üb")) << t.dump();
    for (int field = 3; field <= 25; ++field) t.send(key::Enter);
    ASSERT_TRUE(t.waitUntil([&] {
        return t.text(1, 1, static_cast<int>(kThanksFirst.size())) == kThanksFirst;
    })) << t.dump();
    t.send(key::Enter);
    ASSERT_TRUE(t.waitForEnd()) << t.dump();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(t.directory())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{GetParam().fileName});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FileNameSpelling,
    testing::Values(Spelling{"Utf8TerminalCLocale", "C", false, "\xC3\xBC",
                             "\xC3\xBC"
                             "b-vxri.app"},
                    Spelling{"Cp437TerminalUtf8Locale", "C.UTF-8", true, "\x81",
                             "\x81"
                             "b-vxri.app"},
                    // A board that converts what we send but not what is
                    // typed: the caller's own encoding comes through.
                    Spelling{"Utf8CallerOnACp437Line", "C", true, "\xC3\xBC",
                             "\x81"
                             "b-vxri.app"},
                    Spelling{"Cp437CallerOnAUtf8Line", "C.UTF-8", false, "\x81",
                             "\xC3\xBC"
                             "b-vxri.app"}),
    [](const testing::TestParamInfo<Spelling>& info) { return info.param.name; });

}  // namespace
}  // namespace vx::e2e
