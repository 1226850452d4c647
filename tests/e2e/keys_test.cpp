// Keys as a caller types them over a slow line: the bytes of one key stay
// one key however they come, and Ctrl-L repaints. (A waiting Esc taken at
// its poll is a case of the scenario table, on every edition.)
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

// The artist form's second field, its abbreviation, shows `text` with the
// cursor behind it.
bool abbreviationReads(const PtyTerminal& t, std::string_view text) {
    const int length = static_cast<int>(text.size());
    return t.text(10, 23, length + 1) == std::string(text) + " " && t.cursorRow() == 10 &&
           t.cursorColumn() == 23 + length;
}

TEST(SlowLine, ALateLfAfterCrIsPartOfThatEnter) {
    LaunchOptions options;
    options.lang = "C";
    PtyTerminal t(options);
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    t.send("zz\r");
    std::this_thread::sleep_for(Millis(600));  // longer than any Esc wait
    t.send("\nab");
    ASSERT_TRUE(t.waitUntil([&] { return abbreviationReads(t, "ab"); })) << t.dump();
}

TEST(SlowLine, AnArrowSplitOnASlowLineIsStillOneKey) {
    // Answers that take 80 ms: the Esc wait grows to four of them.
    LaunchOptions options;
    options.answerDelay = Millis(80);
    PtyTerminal t(options);
    ASSERT_TRUE(t.waitUntil([&] { return menuReady(t); })) << t.dump();
    t.send("\x1b");
    std::this_thread::sleep_for(Millis(150));
    t.send("[B");
    ASSERT_TRUE(t.waitUntil([&] { return t.cell(18, 34).fg == kWhite; })) << t.dump();
    EXPECT_FALSE(t.ended()) << "the split arrow was read as Esc";
}

TEST(Sequences, AnOverlongOneTypesNothingIntoAField) {
    PtyTerminal t;
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    t.send("zz\r");
    t.send("\x1b[" + std::string(100'000, '9') + "A");
    t.send("ab");
    ASSERT_TRUE(t.waitUntil([&] { return abbreviationReads(t, "ab"); })) << t.dump();
}

TEST(CtrlL, RepaintsTheMenuOverWhatAnotherProgramWrote) {
    PtyTerminal t;
    ASSERT_TRUE(t.waitUntil([&] { return menuReady(t); })) << t.dump();
    const std::string menuRow = t.rowText(17);
    t.scribble("\x1b[17;30Hsomeone else's text\x1b[2;1Hmore of it");
    ASSERT_NE(t.rowText(17), menuRow);
    t.send("\x0c");
    ASSERT_TRUE(t.waitUntil([&] { return t.rowText(17) == menuRow && menuReady(t); })) << t.dump();
    EXPECT_EQ(t.rowText(2), std::string(80, ' ')) << t.dump();
    // It was no key: the menu takes the next one as if it had not come.
    t.send(key::Down);
    EXPECT_TRUE(t.waitUntil([&] { return t.cell(18, 34).fg == kWhite; })) << t.dump();
}

}  // namespace
}  // namespace vx::e2e
