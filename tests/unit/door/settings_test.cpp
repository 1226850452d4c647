// The sysop's settings file: what each line sets, what stops the door (with
// the line and the reason), what the environment may add, and the words of
// a value by its quotes.
#include "door/settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vx::door {
namespace {

using Words = std::vector<std::string>;

struct GoodFile {
    const char* name;
    std::string text;
    DoorSettings expected;
};

void PrintTo(const GoodFile& c, std::ostream* out) {
    *out << c.name;
}

DoorSettings withSpool(std::string spool) {
    DoorSettings s;
    s.spool = std::move(spool);
    return s;
}

const std::vector<GoodFile> goodFiles = {
    {"Empty", "", DoorSettings{}},
    {"CommentsAndBlankLines", "# the door\n\n   # indented\n\t\n", DoorSettings{}},
    {"Plain", "VXRI_SPOOL=/srv/spool\n", withSpool("/srv/spool")},
    {"SpacesAroundTheSign", "  VXRI_SPOOL = /srv/spool   # where\n", withSpool("/srv/spool")},
    {"CrLfLines", "VXRI_SPOOL=/srv/spool\r\n", withSpool("/srv/spool")},
    {"NoLastLineEnd", "VXRI_SPOOL=/srv/spool", withSpool("/srv/spool")},
    // A # inside quotes, or inside a word, is the value's own.
    {"HashInDoubleQuotes", "VXRI_SPOOL=\"/srv/sp#1\"\n", withSpool("/srv/sp#1")},
    {"HashInSingleQuotes", "VXRI_SPOOL='/srv/sp#1' # comment\n", withSpool("/srv/sp#1")},
    {"HashInsideAWord", "VXRI_SPOOL=/srv/sp#1\n", withSpool("/srv/sp#1")},
    {"HashAfterABackslash", "VXRI_SPOOL=\\#spool\n", withSpool("#spool")},
    {"SpacesInQuotes", "VXRI_SPOOL=\"/srv/my  spool\"\n", withSpool("/srv/my  spool")},
    {"UnquotedWordsJoined", "VXRI_SPOOL=/srv/my spool\n", withSpool("/srv/my spool")},
    {"EscapesInDoubleQuotes",
     R"(VXRI_SPOOL="/a\"b\\c\d")"
     "\n",
     withSpool(R"(/a"b\c\d)")},
    {"LaterLineWins", "VXRI_SPOOL=/a\nVXRI_SPOOL=/b\n", withSpool("/b")},
    {"Everything",
     "VXRI_SPOOL=/s\nVXRI_WORK_BASE=/w\nVXRI_KEEP=/k\nVXRI_LOG=/l/door.log\nVXRI_IDLE=0\n"
     "VXRI_HOLD=1\nVXRI_LANG=C.UTF-8\nVXRI_NOTIFY=/bin/tell --to 'the sysop' # mail\n"
     "VXRI_NOTIFY_TIMEOUT=5\nVXRI_FROM_ENV=VXRI_NODE VXRI_LANG\n",
     [] {
         DoorSettings s;
         s.spool = "/s";
         s.workBase = "/w";
         s.keep = "/k";
         s.log = "/l/door.log";
         s.idleSeconds = 0;
         s.holdSeconds = 1;
         s.lang = "C.UTF-8";
         s.notify = {"/bin/tell", "--to", "the sysop"};
         s.notifyTimeoutSeconds = 5;
         s.fromEnv = {"VXRI_NODE", "VXRI_LANG"};
         return s;
     }()},
    // No limit on a command is no choice: the default holds.
    {"NotifyTimeoutZero", "VXRI_NOTIFY_TIMEOUT=0\n", DoorSettings{}},
};

class GoodSettings : public ::testing::TestWithParam<GoodFile> {};

TEST_P(GoodSettings, SetWhatTheyName) {
    const GoodFile& c = GetParam();
    const SettingsReading got = parseSettings(c.text, "door.conf");
    ASSERT_FALSE(got.refusal) << *got.refusal;
    const DoorSettings& e = c.expected;
    EXPECT_EQ(got.settings.spool, e.spool);
    EXPECT_EQ(got.settings.workBase, e.workBase);
    EXPECT_EQ(got.settings.keep, e.keep);
    EXPECT_EQ(got.settings.logFile(), e.logFile());
    EXPECT_EQ(got.settings.idleSeconds, e.idleSeconds);
    EXPECT_EQ(got.settings.holdSeconds, e.holdSeconds);
    EXPECT_EQ(got.settings.lang, e.lang);
    EXPECT_EQ(got.settings.notify, e.notify);
    EXPECT_EQ(got.settings.notifyTimeoutSeconds, e.notifyTimeoutSeconds);
    EXPECT_EQ(got.settings.fromEnv, e.fromEnv);
    EXPECT_TRUE(got.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, GoodSettings, ::testing::ValuesIn(goodFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, LogFileDefaultsToTheSpool) {
    EXPECT_EQ(withSpool("/srv/sp").logFile(), "/srv/sp/door.log");
}

struct BadFile {
    const char* name;
    std::string text;
    std::string refusal;
};

void PrintTo(const BadFile& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<BadFile> badFiles = {
    {"UnknownName", "# x\nVXRI_SPOOL=/s\nVXRI_SPOOOL=/x\n",
     "door.conf:3: unknown setting 'VXRI_SPOOOL'"},
    {"NoEqualsSign", "VXRI_SPOOL /s\n", "door.conf:1: not NAME=value"},
    {"NoName", "=/s\n", "door.conf:1: not NAME=value"},
    {"LowerCaseName", "vxri_spool=/s\n", "door.conf:1: not NAME=value"},
    {"UnclosedDoubleQuote", "\nVXRI_SPOOL=\"/srv/sp#1\n", "door.conf:2: a quote is not closed"},
    {"UnclosedSingleQuote", "VXRI_SPOOL='/srv\n", "door.conf:1: a quote is not closed"},
    {"NotText", std::string("VXRI_SPOOL=/s\0x\n", 16), "door.conf:1: not text"},
    {"IdleNotANumber", "VXRI_IDLE=10m\n", "VXRI_IDLE must be a whole number of seconds, not '10m'"},
    {"HoldNegative", "VXRI_HOLD=-1\n", "VXRI_HOLD must be a whole number of seconds, not '-1'"},
    {"TimeoutTooLarge", "VXRI_NOTIFY_TIMEOUT=9999999999\n",
     "VXRI_NOTIFY_TIMEOUT must be a whole number of seconds, not '9999999999'"},
    {"IdleEmpty", "VXRI_IDLE=\n", "VXRI_IDLE must be a whole number of seconds, not ''"},
    {"PathFromTheEnvironment", "VXRI_FROM_ENV=VXRI_NODE VXRI_SPOOL\n",
     "VXRI_FROM_ENV: 'VXRI_SPOOL' cannot come from the environment (only VXRI_NODE VXRI_LANG "
     "VXRI_IDLE)"},
};

class BadSettings : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadSettings, StopTheDoorWithTheLineAndTheReason) {
    const BadFile& c = GetParam();
    const SettingsReading got = parseSettings(c.text, "door.conf");
    ASSERT_TRUE(got.refusal);
    EXPECT_EQ(*got.refusal, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Files, BadSettings, ::testing::ValuesIn(badFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A door.conf from before the door ran the program itself still starts it.
TEST(Settings, RetiredNamesAreTakenWithALine) {
    const SettingsReading got = parseSettings(
        "VXRI_PROGRAM=/usr/bin/vexari-apply\nVXRI_DROPFILE_READER=/x\nVXRI_SPOOL=/s\n",
        "door.conf");
    ASSERT_FALSE(got.refusal);
    EXPECT_EQ(got.settings.spool, "/s");
    ASSERT_EQ(got.notes.size(), 2u);
    EXPECT_TRUE(got.notes[0].starts_with("VXRI_PROGRAM is no longer used")) << got.notes[0];
    EXPECT_TRUE(got.notes[1].starts_with("VXRI_DROPFILE_READER is no longer used"));
}

// The environment gives only what the file lists, and is checked as the file is.
TEST(Settings, TakeFromTheEnvironmentOnlyWhatTheFileLists) {
    const std::map<std::string, std::string, std::less<>> environment = {
        {"VXRI_NODE", "9"},  {"VXRI_LANG", "C.UTF-8"},     {"VXRI_IDLE", "30"},
        {"VXRI_SPOOL", "/"}, {"VXRI_NOTIFY", "/bin/evil"},
    };
    const Environment lookup = [&environment](std::string_view name) -> std::optional<std::string> {
        const auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    };
    const SettingsReading listed =
        parseSettings("VXRI_IDLE=1\nVXRI_FROM_ENV=VXRI_NODE VXRI_LANG\n", "door.conf", lookup);
    ASSERT_FALSE(listed.refusal);
    EXPECT_EQ(listed.settings.nodeFromEnv, "9");
    EXPECT_EQ(listed.settings.lang, "C.UTF-8");
    EXPECT_EQ(listed.settings.idleSeconds, 1u);
    EXPECT_EQ(listed.settings.spool, DoorSettings{}.spool);
    EXPECT_TRUE(listed.settings.notify.empty());

    const SettingsReading none = parseSettings("VXRI_IDLE=1\n", "door.conf", lookup);
    EXPECT_FALSE(none.settings.nodeFromEnv);
    EXPECT_EQ(none.settings.idleSeconds, 1u);

    const SettingsReading idle = parseSettings("VXRI_FROM_ENV=VXRI_IDLE\n", "door.conf", lookup);
    EXPECT_EQ(idle.settings.idleSeconds, 30u);

    const SettingsReading bad =
        parseSettings("VXRI_FROM_ENV=VXRI_IDLE\n", "door.conf",
                      [](std::string_view) -> std::optional<std::string> { return "10m"; });
    ASSERT_TRUE(bad.refusal);
    EXPECT_EQ(*bad.refusal, "VXRI_IDLE must be a whole number of seconds, not '10m'");
}

TEST(SettingsWords, SplitAsTheQuotesSay) {
    const std::vector<std::pair<std::string, std::optional<Words>>> table = {
        {"", Words{}},
        {"   ", Words{}},
        {"a b\tc", Words{"a", "b", "c"}},
        {"'a b' \"c d\"", Words{"a b", "c d"}},
        {"a'b c'd", Words{"ab cd"}},
        {"''", Words{""}},
        {"a # b", Words{"a"}},
        {"a#b", Words{"a#b"}},
        {R"('#' "#" \#)", Words{"#", "#", "#"}},
        {"'it''s'", Words{"its"}},
        {R"("say \"hi\"")", Words{"say \"hi\""}},
        {"'\\'", Words{"\\"}},
        {"a\\ b", Words{"a b"}},
        {"$HOME `id` ; |", Words{"$HOME", "`id`", ";", "|"}},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
        {R"("\")", std::nullopt},
    };
    for (const auto& [text, words] : table) EXPECT_EQ(splitWords(text), words) << text;
}

}  // namespace
}  // namespace vx::door
