// Keys as a caller types them, over a fast or a slow line: a waiting key is
// taken at its poll, the bytes of one key stay one key however they come,
// and Ctrl-L repaints.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "e2e/pty_terminal.hpp"
#include "e2e/screens.hpp"

namespace vx::e2e {
namespace {

// The falling letters run; the message and its pulse have not come yet.
bool lettersFalling(const PtyTerminal& t) {
    if (t.text(1, 2, 6) == "thanks") return false;
    for (int row = 1; row <= 3; ++row) {
        if (t.text(row, 35, 10) != std::string(10, ' ')) return true;
    }
    return false;
}

TEST(EscTypedAhead, EndsTheThanksScreenBeforeItsPulse) {
    PtyTerminal t;
    ASSERT_TRUE(t.waitUntil([&] { return menuReady(t); })) << t.dump();
    t.send(key::Up);
    t.send(key::Enter);
    ASSERT_TRUE(t.waitUntil([&] { return lettersFalling(t); })) << t.dump();
    t.send(key::Esc);
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited && end->status == 0);
    EXPECT_EQ(t.text(1, 1, static_cast<int>(kThanksFirst.size())), kThanksFirst) << t.dump();
    EXPECT_EQ(t.text(3, 32, 2), "  ") << "the pulse was drawn after the Esc\n" << t.dump();
}

TEST(EscTypedAhead, EscEscInAFieldEndsTheAbandonScreenBeforeItsFirstFrame) {
    PtyTerminal t;
    ASSERT_TRUE(openArtistForm(t)) << t.dump();
    t.send("\x1b\x1b");
    const auto end = t.waitForEnd();
    ASSERT_TRUE(end) << t.dump();
    EXPECT_TRUE(end->exited && end->status == 0);
    EXPECT_EQ(t.text(8, 1, static_cast<int>(kPlea.size())), kPlea) << t.dump();
    EXPECT_EQ(t.text(10, 30, 17), std::string(17, ' ')) << "a frame was drawn\n" << t.dump();
    EXPECT_TRUE(std::filesystem::is_empty(t.directory()));
}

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
