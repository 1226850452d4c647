// The web platform against the page's stand-in (tests/web/host_stub.js):
// frames out, typed bytes in, the application file offered as a download.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/renderer.hpp"
#include "console/keys.hpp"
#include "forms/application_file.hpp"
#include "forms/replace_file.hpp"
#include "platform/web/replace_file.hpp"
#include "platform/web/web_terminal.hpp"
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
// clang-format on

std::string written() {
    std::string bytes(static_cast<std::size_t>(stubWrittenSize()), '\0');
    stubWritten(bytes.data());
    return bytes;
}

void type(std::string_view bytes) {
    stubType(bytes.data(), static_cast<int>(bytes.size()));
}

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
    ansi::Renderer expected(console::Encoding::Utf8, ansi::ColorMode::Bright);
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

TEST_F(WebPlatform, LoneEscResolvesWithoutAnotherKey) {
    WebTerminal terminal;
    type("\x1b");
    EXPECT_EQ(terminal.pollKey(), "");  // it may still be the start of a sequence
    EXPECT_EQ(terminal.waitKey(), keys::Esc);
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
