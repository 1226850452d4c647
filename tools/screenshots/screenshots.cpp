// Pictures of the real screens, made by the program itself: the flow runs on
// the console model with scripted keys, and each chosen screen is written as
// a CP437 .ans file with a SAUCE record, ready for ansilove.
// Usage: vexari-screenshots DIRECTORY   (SOURCE_DATE_EPOCH sets the date)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "screenshots/ansi_picture.hpp"
#include "support/screen_text.hpp"
#include "support/test_console.hpp"

namespace {

namespace fs = std::filesystem;
namespace keys = vx::console::keys;
using vx::console::Screen;
using vx::console::TextColor;
using Frames = std::vector<Screen>;

// A filled artist application, in the order the form asks.
constexpr std::string_view artistAnswers[] = {
    "zircon",
    "zc",
    "5551234567",
    "john",
    "27",
    "415",
    "zircon@vexari.example",
    "none",
    "",
    "ansi",
    "six years",
    "both",
    "9",
    "800 lines",
    "nope",
    "duskwell",
    "the matrix",
    "",
    "qz and others",
    "vexari!",
    "i draw",
    "blocks",
    "and shades",
    "since the bbs days",
    "thats all",
};
constexpr std::string_view abbreviation = "zc";

class Script {
  public:
    Script& key(std::string_view key) {
        keys_.emplace_back(key);
        return *this;
    }
    Script& answer(std::string_view text) {
        for (const char ch : text) keys_.emplace_back(1, ch);
        return key(keys::Enter);
    }
    void dropLast() { keys_.pop_back(); }
    const std::vector<std::string>& keys() const { return keys_; }

  private:
    std::vector<std::string> keys_;
};

// Enter at the menu, then every answer; without the last Enter the run stops
// in the last field, the form filled as the applicant sees it.
Script artistForm(bool lastEnter) {
    Script script;
    script.key(keys::Enter);
    for (const std::string_view text : artistAnswers) script.answer(text);
    if (!lastEnter) script.dropLast();
    return script;
}

// Runs the whole program on the model until it ends or the keys run out
// (`idlePolls` empty polls later), and returns every frame it showed; the
// files it wrote go to `files` when asked for.
Frames run(const Script& script, int idlePolls, vx::testing::KeptFiles* files = nullptr) {
    vx::testing::TestConsole t;
    t.keys.idlePollLimit = idlePolls;
    for (const std::string& key : script.keys()) t.keys.add(key);
    try {
        vx::app::runProgram(t.console, t.files);
    } catch (const vx::console::ProgramEnd&) {
    } catch (const vx::testing::KeysExhausted&) {
    }
    if (files != nullptr) *files = std::move(t.files);
    return std::move(t.display.frames);
}

const Screen& lastWhere(const Frames& frames, const std::function<bool(const Screen&)>& wanted) {
    const auto found = std::find_if(frames.rbegin(), frames.rend(), wanted);
    if (found == frames.rend()) throw std::runtime_error("no frame shows the screen asked for");
    return *found;
}

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// CCYYMMDD of SOURCE_DATE_EPOCH, or of today without it, so that a
// regeneration at the same commit gives the same bytes.
std::string sauceDate() {
    std::time_t when = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) when = std::stoll(epoch);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char date[9];
    std::strftime(date, sizeof date, "%Y%m%d", &utc);
    return date;
}

int lineCount(std::string_view text) {
    int lines = 0;
    for (const char ch : text) lines += ch == '\n' ? 1 : 0;
    return lines;
}

bool showsPlea(const Screen& screen) {
    return vx::testing::rowText(screen, 8).starts_with("    hope ya fill this app out");
}

void makePictures(const fs::path& directory) {
    const std::string date = sauceDate();
    const auto save = [&](std::string_view name, std::string_view title, const std::string& body,
                          int rows) {
        const vx::screenshots::Sauce sauce{title, "vexari-apply",  "vexari",
                                           date,  Screen::Columns, rows};
        write(directory / (std::string(name) + ".ans"), vx::screenshots::withSauce(body, sauce));
    };
    const auto saveScreen = [&](std::string_view name, std::string_view title,
                                const Screen& screen) {
        save(name, title, vx::screenshots::ansiFromScreen(screen), Screen::Rows);
    };

    // The menu waiting for its first key, "Artist App" selected.
    saveScreen("title", "vexari-apply: title and menu", run(Script().key(keys::Esc), 0).back());
    saveScreen("artist-form", "vexari-apply: the artist form", run(artistForm(false), 0).back());

    Script abandon;
    abandon.key(keys::Enter).answer("zircon").answer("zc").key(keys::Esc);
    const Frames abandoned = run(abandon, 8);
    // The box's fourth frame, its white letter on the C of "smack".
    const auto first = std::find_if(abandoned.begin(), abandoned.end(), showsPlea);
    if (abandoned.end() - first < 4) throw std::runtime_error("the abandon screen did not animate");
    saveScreen("abandon", "vexari-apply: the abandon screen", *(first + 3));

    vx::testing::KeptFiles written;
    const Frames finished = run(artistForm(true), 2, &written);
    // A pulse at its white step, the dots beside the words.
    saveScreen("thanks", "vexari-apply: the closing screen",
               lastWhere(finished, [](const Screen& screen) {
                   return screen.cell(3, 35).fg == TextColor::White && screen.cell(3, 32).ch == '.';
               }));
    const std::string file = written.read(std::string(abbreviation) + "-vxri.app");
    if (file.empty()) throw std::runtime_error("the run wrote no application file");
    save("application-file", "vexari-apply: an application file",
         vx::screenshots::ansiFromText(file), lineCount(file));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vexari-screenshots DIRECTORY\n", stderr);
        return 2;
    }
    try {
        makePictures(fs::absolute(argv[1]));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vexari-screenshots: %s\n", failure.what());
        return 1;
    }
    return 0;
}
