// The web platform against the page's stand-in (tests/web/host_stub.js):
// frames out, typed bytes in, the application file offered as a download.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi_terminal.hpp"
#include "ansi/renderer.hpp"
#include "console/keys.hpp"
#include "forms/application_file.hpp"
#include "forms/replace_file.hpp"
#include "platform/web/page_channel.hpp"
#include "platform/web/replace_file.hpp"
#include "unit/support/scratch_directory.hpp"

namespace vx::web {
namespace {

using namespace console::cp437::literals;
namespace keys = console::keys;

// clang-format off
EM_JS(void, stubReset, (), {
    Module.vxHost.frames = [];
    Module.vxHost.input = [];
    Module.vxHost.offers = [];
    Module.vxHost.waits = 0;
});
EM_JS(void, stubType, (const char* bytes, int size), {
    Module.vxHost.type(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, stubTypeLater, (const char* bytes, int size, int ms), {
    const typed = HEAPU8.slice(bytes, bytes + size);
    setTimeout(() => Module.vxHost.type(typed), ms);
});
EM_JS(int, stubWrittenSize, (), {
    return Module.vxHost.frames.reduce((n, f) => n + f.length, 0);
});
EM_JS(void, stubWritten, (char* out), {
    let at = out;
    for (const f of Module.vxHost.frames) { HEAPU8.set(f, at); at += f.length; }
});
EM_JS(int, stubOfferCount, (), { return Module.vxHost.offers.length; });
EM_JS(int, stubTimedWaits, (), { return Module.vxHost.waits; });
// clang-format on

std::string written() {
    std::string bytes(static_cast<std::size_t>(stubWrittenSize()), '\0');
    stubWritten(bytes.data());
    return bytes;
}

void type(std::string_view bytes) {
    stubType(bytes.data(), static_cast<int>(bytes.size()));
}

// The page's terminal as main builds it.
struct WebTerminal {
    PageChannel channel;
    ansi::AnsiTerminal terminal{channel, ansi::pageProfile()};
    std::string pollKey() { return terminal.pollKey(); }
    std::string waitKey() { return terminal.waitKey(); }
    void present(const console::Screen& screen) { terminal.present(screen); }
};

class WebPlatform : public ::testing::Test {
  protected:
    void SetUp() override { stubReset(); }
};

TEST_F(WebPlatform, FramesAreTheRenderersUtf8BytesAfterItsStart) {
    WebTerminal terminal;
    console::Screen screen;
    screen.setColor(console::TextColor::Yellow, console::TextColor::Blue);
    screen.placeCursor(3, 5);
    screen.writeText("█░ hi"_cp);
    terminal.present(screen);
    ansi::Renderer expected(ansi::TerminalProfile{.encoding = console::Encoding::Utf8,
                                                  .colors = ansi::ColorMode::Bright});
    EXPECT_EQ(written(), std::string(ansi::Renderer::start()) + expected.render(screen));
}

std::string S(std::string_view key) {
    return std::string(key);
}

struct TypedCase {
    const char* name;
    std::string typed;
    std::vector<std::string> keys;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedKeys : public WebPlatform, public ::testing::WithParamInterface<TypedCase> {};

// What xterm.js hands over for each key, as UTF-8 bytes.
TEST_P(TypedKeys, DecodeAsInTheTerminalBuild) {
    WebTerminal terminal;
    type(GetParam().typed);
    std::vector<std::string> got;
    for (std::string key = terminal.pollKey(); !key.empty(); key = terminal.pollKey()) {
        got.push_back(key);
    }
    EXPECT_EQ(got, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    FromXterm, TypedKeys,
    ::testing::Values(
        TypedCase{"ArrowsAndEnter", "\x1b[A\x1b[B\r", {S(keys::Up), S(keys::Down), S(keys::Enter)}},
        TypedCase{"BackspaceAndTab", "\x7f\t", {S(keys::Backspace), S(keys::Tab)}},
        // é and ░ have CP437 forms; the euro sign has none and is dropped.
        TypedCase{"Utf8ToCp437", "\xC3\xA9\xE2\x82\xAC\xE2\x96\x91", {"\x82", "\xB0"}},
        // A broken sequence loses only itself.
        TypedCase{"BrokenUtf8", "\xC3x", {"x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// xterm.js hands over each key whole: an Esc that came alone is the Esc key
// at the poll, with no wait for a rest that cannot come.
TEST_F(WebPlatform, AnEscAloneIsTakenWithoutWaiting) {
    WebTerminal terminal;
    type("\x1b");
    EXPECT_EQ(terminal.pollKey(), keys::Esc);
    type("a\x1b");
    EXPECT_EQ(terminal.waitKey(), "a");
    EXPECT_EQ(terminal.waitKey(), keys::Esc);
    EXPECT_EQ(stubTimedWaits(), 0);
}

TEST_F(WebPlatform, EscEscInAFieldIsTwoEscsAtTwoPolls) {
    WebTerminal terminal;
    type("\x1b\x1b");
    EXPECT_EQ(terminal.waitKey(), keys::Esc);
    EXPECT_EQ(terminal.pollKey(), keys::Esc);  // the abandon screen's first poll
}

TEST_F(WebPlatform, TheEndShowsTheCursorBelowTheLastScreen) {
    {
        WebTerminal terminal;
        console::Screen screen;
        screen.hideCursor();
        screen.placeCursor(3, 1);
        screen.writeText("bye"_cp);
        terminal.present(screen);
        stubReset();
    }
    EXPECT_EQ(written(), "\x1b[0m\x1b[3H\r\n\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST_F(WebPlatform, CtrlLRepaintsAndIsNoKey) {
    WebTerminal terminal;
    console::Screen screen;
    screen.writeText("model"_cp);
    terminal.present(screen);
    stubReset();
    type("\x0c\x0cx");
    EXPECT_EQ(terminal.pollKey(), "x");
    const std::string repaint = written();
    EXPECT_EQ(repaint.find("model"), repaint.rfind("model")) << "one repaint for two Ctrl-L";
    EXPECT_NE(repaint.find("model"), std::string::npos);
}

TEST_F(WebPlatform, WaitSleepsUntilAKeyIsTyped) {
    WebTerminal terminal;
    stubTypeLater("k", 1, 20);
    EXPECT_EQ(terminal.waitKey(), "k");
}

TEST_F(WebPlatform, KeysTypedAheadAreTakenOldestFirstOnePerPoll) {
    WebTerminal terminal;
    type("ab");
    EXPECT_EQ(terminal.pollKey(), "a");
    EXPECT_EQ(terminal.waitKey(), "b");
    EXPECT_EQ(terminal.pollKey(), "");
}

using Download = testing::ScratchDirectory;

// Where a disk would refuse the name, the browser adjusts it instead: the page
// is offered the file all the same, and nothing is thrown.
TEST_F(Download, IsOfferedOnceWithTheExactNameAndBytes) {
    stubReset();
    std::vector<std::string> answers(18);
    answers[1] = "\x82Z";  // é and Z, as typed
    Downloads files;
    forms::writeApplicationFile(files, forms::ApplicationKind::Mod, answers,
                                console::Encoding::Utf8);
    EXPECT_EQ(stubOfferCount(), 1);
    EXPECT_EQ(read("\xC3\xA9Z-vxri.app"),
              forms::applicationFileContent(forms::ApplicationKind::Mod, answers));
}

TEST_F(Download, IsNeverRefused) {
    stubReset();
    Downloads files;
    const forms::Replacement result = files.replaceFile("f", "bytes");
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.reason, "");
    EXPECT_EQ(read("f"), "bytes");
}

}  // namespace
}  // namespace vx::web
