#include "forms/forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "forms/application_file.hpp"
#include "forms/form_tables.hpp"
#include "screens/form_header.hpp"
#include "support/test_console.hpp"
#include "unit/support/screen_text.hpp"

namespace vx::forms {
namespace {

namespace keys = console::keys;
using namespace console::cp437::literals;
using console::TextColor;
using screens::FormHeader;

// A frame row as it shows: its text, and under each character its colour
// (G light grey, D dark grey); the rest of the row is blank.
struct ExpectedRow {
    int row;
    std::string_view text;
    std::string_view colours;
};

void expectRows(const console::Screen& screen, std::span<const ExpectedRow> rows) {
    for (const ExpectedRow& expected : rows) {
        SCOPED_TRACE("row " + std::to_string(expected.row));
        std::string text(expected.text);
        text.resize(80, ' ');
        EXPECT_EQ(testing::rowText(screen, expected.row), text);
        for (int column = 1; column <= static_cast<int>(expected.colours.size()); ++column) {
            const char mark = expected.colours[static_cast<std::size_t>(column - 1)];
            if (mark == ' ') continue;
            const console::Cell& cell = screen.cell(expected.row, column);
            EXPECT_EQ(cell.fg, mark == 'D' ? TextColor::DarkGrey : TextColor::LightGrey)
                << "column " << column;
            EXPECT_EQ(cell.bg, TextColor::Black) << "column " << column;
        }
    }
}

// clang-format off
constexpr ExpectedRow artistRows[] = {
    {8, "▓                        ..  artist application ..                            ▒"_cp,
         "G                        DD  GGGGGG GGGGGGGGGGG DD                            G"},
    {9, "▒  ..whats yer handle.                        ..3 boards you've drawn for.    ░"_cp,
         "G  DDGGGGG GGG GGGGGGD                        DDG GGGGGG GGGGGG GGGGG GGGD    G"},
    {10, "       ..2 letter abb.                        .."_cp,
         "       DDG GGGGGG GGGD                        DD"},
    {11, "░      ..voice numbha.   .   .                .."_cp,
         "D      DDGGGGG GGGGGGD   D   D                DD"},
    {12, "  ..whats yer 1stname.                        .."_cp,
         "  DDGGGGG GGG GGGGGGGD                        DD"},
    {13, "     ..how old are ya.                        ..fav. artists."_cp,
         "     DDGGG GGG GGG GGD                        DDGGGG GGGGGGGD"},
    {14, "      ..yer area code.                        ..fav. groups."_cp,
         "      DDGGG GGGG GGGGD                        DDGGGG GGGGGGD"},
    {15, "       ..inet address.                        ..tell me why you want to join."_cp,
         "       DDGGGG GGGGGGGD                        DDGGGG GG GGG GGG GGGG GG GGGGD"},
    {16, "        ..past affils.                        .."_cp,
         "        DDGGGG GGGGGGD                        DD"},
    {17, "    ..currnet affiles.                        .."_cp,
         "    DDGGGGGGG GGGGGGGD                        DD"},
    {18, "     ..ansi/ascii/vga.                        .."_cp,
         "     DDGGGGGGGGGGGGGGD                        DD"},
    {19, "       ..years drawin.                        .."_cp,
         "       DDGGGGG GGGGGGD                        DD"},
    {20, "       ..font or pics.                        .."_cp,
         "       DDGGGG GG GGGGD                        DD"},
    {21, "      ..rate yer self."_cp,
         "      DDGGGG GGG GGGGD"},
    {22, "  ..longest ansi done."_cp,
         "  DDGGGGGGG GGGG GGGGD"},
    {23, "   ..you charge money?"_cp,
         "   DDGGG GGGGGG GGGGGD"},
};

constexpr ExpectedRow siteRows[] = {
    {8, "▓                        .. site application ..                               ▒"_cp,
         "G                        DD GGGG GGGGGGGGGGG DD                               G"},
    {9, "▒  ..whats yer handle.                        ..tell me why you want to join."_cp,
         "G  DDGGGGG GGG GGGGGGD                        DDGGGG GG GGG GGG GGGG GG GGGGD"},
    {10, "       ..2 letter abb.                        .."_cp,
         "       DDG GGGGGG GGGD                        DD"},
    {11, "░      ..voice numbha.   .   .                .."_cp,
         "D      DDGGGGG GGGGGGD   D   D                DD"},
    {12, "  ..whats yer 1stname.                        .."_cp,
         "  DDGGGGG GGG GGGGGGGD                        DD"},
    {13, "     ..how old are ya.                        .."_cp,
         "     DDGGG GGG GGG GGD                        DD"},
    {14, "      ..yer area code.                        .."_cp,
         "      DDGGG GGGG GGGGD                        DD"},
    {15, "       ..inet address."_cp,
         "       DDGGGG GGGGGGGD"},
    {16, "        ..past affils."_cp,
         "        DDGGGG GGGGGGD"},
    {17, "    ..currnet affiles."_cp,
         "    DDGGGGGGG GGGGGGGD"},
    {18, "         ..board name."_cp,
         "         DDGGGGG GGGGD"},
    {19, "       ..board number."_cp,
         "       DDGGGGG GGGGGGD"},
    {20, "     ..board software."_cp,
         "     DDGGGGG GGGGGGGGD"},
    {21, "          ..board nup."_cp,
         "          DDGGGGG GGGD"},
    {22, "      ..board affil's."_cp,
         "      DDGGGGG GGGGGGGD"},
    {23, ""_cp,
         ""},
};

constexpr ExpectedRow modRows[] = {
    {8, "▓                        .. mod application ..                                ▒"_cp,
         "G                        DD GGG GGGGGGGGGGG DD                                G"},
    {9, "▒  ..whats yer handle.                        ..tell me why you want to join."_cp,
         "G  DDGGGGG GGG GGGGGGD                        DDGGGG GG GGG GGG GGGG GG GGGGD"},
    {10, "       ..2 letter abb.                        .."_cp,
         "       DDG GGGGGG GGGD                        DD"},
    {11, "░      ..voice numbha.   .   .                .."_cp,
         "D      DDGGGGG GGGGGGD   D   D                DD"},
    {12, "  ..whats yer 1stname.                        .."_cp,
         "  DDGGGGG GGG GGGGGGGD                        DD"},
    {13, "     ..how old are ya.                        .."_cp,
         "     DDGGG GGG GGG GGD                        DD"},
    {14, "      ..yer area code.                        .."_cp,
         "      DDGGG GGGG GGGGD                        DD"},
    {15, "       ..inet address."_cp,
         "       DDGGGG GGGGGGGD"},
    {16, "        ..past affils."_cp,
         "        DDGGGG GGGGGGD"},
    {17, "    ..currnet affiles."_cp,
         "    DDGGGGGGG GGGGGGGD"},
    {18, "       ..type of mods."_cp,
         "       DDGGGG GG GGGGD"},
    {19, " ..what soft. you mod?"_cp,
         " DDGGGG GGGGG GGG GGGD"},
    {20, "      ..years modding."_cp,
         "      DDGGGGG GGGGGGGD"},
    {21, "   ..how many a month."_cp,
         "   DDGGG GGGG G GGGGGD"},
    {22, ""_cp,
         ""},
    {23, ""_cp,
         ""},
};
// clang-format on

struct FrameCase {
    const char* name;
    ApplicationKind kind;
    std::span<const ExpectedRow> rows;
};
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class FormFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FormFrame, PaintsHeaderThenTitleAndQuestions) {
    testing::TestConsole t;
    t.console.setColor(TextColor::White, TextColor::Black);
    t.console.writeText("left over from the menu");
    paintForm(t.console, formLayout(GetParam().kind));
    for (int row = 1; row <= 7; ++row) {
        std::string text(FormHeader[static_cast<std::size_t>(row - 1)]);
        text.resize(80, ' ');
        EXPECT_EQ(testing::rowText(t.screen(), row), text);
    }
    expectRows(t.screen(), GetParam().rows);
    for (int row = 24; row <= 25; ++row)
        EXPECT_EQ(testing::rowText(t.screen(), row), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormFrame,
                         ::testing::Values(FrameCase{"Artist", ApplicationKind::Artist, artistRows},
                                           FrameCase{"Site", ApplicationKind::Site, siteRows},
                                           FrameCase{"Mod", ApplicationKind::Mod, modRows}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- whole runs -----------------------------------------------------------

using FormRun = ::testing::Test;

// What the user types into a field and what the form then holds.
struct Entry {
    std::string typed;
    std::string answer;
};

std::vector<Entry> sharedEntries() {
    return {
        {"Zirkon", "Zirkon"},
        {"zb", "zb"},
        {"5550199387", "(555)019-9387"},
        {"aDA bYRON", "Ada Byron"},
        {"1x7", "17"},
        {"5555", "555"},
        {"zirkon@vexari.example", "zirkon@vexari.example"},
        {"", ""},
        {"none yet", "none yet"},
    };
}

std::vector<Entry> essayEntries() {
    return {{"i want to draw with the best", "i want to draw with the best"},
            {"caf\x82 nights", "caf\x82 nights"},
            {"", ""},
            {"  spaces kept  ", "  spaces kept  "},
            {"thats all", "thats all"}};
}

std::vector<Entry> entriesFor(ApplicationKind kind) {
    std::vector<Entry> own;
    switch (kind) {
        case ApplicationKind::Artist:
            own = {{"ansi mostly", "ansi mostly"},
                   {"3 and a bit", "3 and a bit"},
                   {"pics", "pics"},
                   {"8", "8"},
                   {"412 lines", "412 lines"},
                   {"no", "no"},
                   {"the pit", "the pit"},
                   {"northern lights bbs", "northern lights bbs"},
                   {"", ""},
                   {"seventeen chars!!", "seventeen chars!!"},
                   {"nineteen characters", "nineteen characters"}};
            break;
        case ApplicationKind::Site:
            own = {{"the pit", "the pit"},
                   {"+1 555 0100", "+1 555 0100"},
                   {"renegade", "renegade"},
                   {"PIT", "PIT"},
                   {"none", "none"}};
            break;
        case ApplicationKind::Mod:
            own = {{"s3m, xm", "s3m, xm"},
                   {"impulse tracker", "impulse tracker"},
                   {"two", "two"},
                   {"a few", "a few"}};
            break;
    }
    std::vector<Entry> all = sharedEntries();
    all.insert(all.end(), own.begin(), own.end());
    const auto essay = essayEntries();
    all.insert(all.end(), essay.begin(), essay.end());
    return all;
}

struct RunCase {
    const char* name;
    ApplicationKind kind;
    void (*run)(console::Console&, FileStore&);
};
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class WholeForm : public FormRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(WholeForm, ReadsEveryFieldInPlaceAndWritesTheFile) {
    const RunCase& c = GetParam();
    const std::vector<Entry> entries = entriesFor(c.kind);
    testing::TestConsole t;
    std::vector<std::string> answers;
    for (const Entry& entry : entries) {
        t.keys.type(entry.typed);
        t.keys.add(keys::Enter);
        answers.push_back(entry.answer);
    }
    t.keys.add(keys::Enter);  // ends the thanks screen
    t.console.setColor(TextColor::White, TextColor::Black);
    EXPECT_THROW(c.run(t.console, t.files), console::ProgramEnd);

    EXPECT_EQ(t.files.files.size(), 1u);
    EXPECT_EQ(t.files.read("zb-vxri.app"), applicationFileContent(c.kind, answers));

    // The last frame of the form itself shows every answer where its field is.
    const console::Screen* form = nullptr;
    for (const auto& frame : t.display.frames) {
        if (testing::rowText(frame, 1) == testing::rowText(t.display.frames.front(), 1))
            form = &frame;
    }
    ASSERT_NE(form, nullptr);
    const auto& fields = formLayout(c.kind).fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].reader == Reader::Phone) continue;
        const std::string shown =
            testing::rowText(*form, fields[i].row)
                .substr(static_cast<std::size_t>(fields[i].column - 1), answers[i].size());
        EXPECT_EQ(shown, answers[i]) << "field " << i + 1;
        if (!answers[i].empty() && answers[i][0] != ' ') {
            EXPECT_EQ(form->cell(fields[i].row, fields[i].column).fg, TextColor::White)
                << "field " << i + 1;
        }
    }
    EXPECT_EQ(testing::rowText(*form, 11).substr(22, 12), "555.019.9387");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WholeForm,
                         ::testing::Values(RunCase{"Artist", ApplicationKind::Artist,
                                                   &runArtistForm},
                                           RunCase{"Site", ApplicationKind::Site, &runSiteForm},
                                           RunCase{"Mod", ApplicationKind::Mod, &runModForm}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a screen reader hears for each of the artist form's fields, in the
// order they are read: the question painted beside it, and which line of it.
struct Spoken {
    std::string_view question;
    int line = 1;
    int lines = 1;
};
constexpr Spoken artistSpoken[] = {
    {"whats yer handle"},
    {"2 letter abb"},
    {"voice numbha"},
    {"whats yer 1stname"},
    {"how old are ya"},
    {"yer area code"},
    {"inet address"},
    {"past affils"},
    {"currnet affiles"},
    {"ansi/ascii/vga"},
    {"years drawin"},
    {"font or pics"},
    {"rate yer self"},
    {"longest ansi done"},
    {"you charge money"},
    {"3 boards you've drawn for", 1, 3},
    {"3 boards you've drawn for", 2, 3},
    {"3 boards you've drawn for", 3, 3},
    {"fav. artists"},
    {"fav. groups"},
    {"tell me why you want to join", 1, 5},
    {"tell me why you want to join", 2, 5},
    {"tell me why you want to join", 3, 5},
    {"tell me why you want to join", 4, 5},
    {"tell me why you want to join", 5, 5},
};

TEST_P(WholeForm, TellsEachFieldsQuestionBeforeItWaitsThere) {
    const RunCase& c = GetParam();
    testing::TestConsole t;
    for (const Entry& entry : entriesFor(c.kind)) {
        t.keys.type(entry.typed);
        t.keys.add(keys::Enter);
    }
    t.keys.add(keys::Enter);
    EXPECT_THROW(c.run(t.console, t.files), console::ProgramEnd);

    const auto& fields = formLayout(c.kind).fields;
    ASSERT_EQ(t.display.described.size(), fields.size());
    std::vector<std::string> said;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& described = t.display.described[i];
        SCOPED_TRACE("field " + std::to_string(i + 1) + ": " + described.question);
        // Told before the field's first frame, which has the cursor in it.
        ASSERT_LT(described.framesBefore, t.display.frames.size());
        const console::Screen& first = t.display.frames[described.framesBefore];
        EXPECT_EQ(first.cursorRow(), fields[i].row);
        EXPECT_EQ(first.cursorColumn(), fields[i].column);
        said.push_back(described.question + " " + std::to_string(described.line) + "/" +
                       std::to_string(described.lines));
        if (c.kind == ApplicationKind::Artist) {
            EXPECT_EQ(described.question, artistSpoken[i].question);
            EXPECT_EQ(described.line, artistSpoken[i].line);
            EXPECT_EQ(described.lines, artistSpoken[i].lines);
        }
    }
    std::sort(said.begin(), said.end());
    EXPECT_EQ(std::adjacent_find(said.begin(), said.end()), said.end()) << "two fields told alike";
}

TEST_F(FormRun, EscInTheLastFieldLeavesAnEarlierFileAsItWas) {
    testing::TestConsole t;
    t.files.files["zb-vxri.app"] = "from an earlier run\r\n";
    const auto entries = entriesFor(ApplicationKind::Site);
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        t.keys.type(entries[i].typed);
        t.keys.add(keys::Enter);
    }
    t.keys.type("half an ess");
    t.keys.add({keys::Esc, keys::Enter});
    EXPECT_THROW(runSiteForm(t.console, t.files), console::ProgramEnd);
    EXPECT_EQ(t.files.read("zb-vxri.app"), "from an earlier run\r\n");
}

// The store's reason goes with the failure, for whoever reports it.
TEST_F(FormRun, UnwritableNameFailsBeforeTheThanks) {
    testing::TestConsole t;
    t.files.refusal = "zb-vxri.app is a directory";
    for (const Entry& entry : entriesFor(ApplicationKind::Mod)) {
        t.keys.type(entry.typed);
        t.keys.add(keys::Enter);
    }
    try {
        runModForm(t.console, t.files);
        ADD_FAILURE() << "the form went on";
    } catch (const console::RuntimeFailure& failure) {
        EXPECT_STREQ(failure.what(), "zb-vxri.app is a directory");
    }
    EXPECT_EQ(t.keys.waiting(), 0u);
    EXPECT_TRUE(t.files.files.empty());
}

}  // namespace
}  // namespace vx::forms
