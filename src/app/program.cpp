#include "app/program.hpp"

#include <cstddef>
#include <exception>
#include <string_view>

#include "console/failure.hpp"
#include "forms/forms.hpp"
#include "screens/menu.hpp"
#include "screens/thanks.hpp"
#include "screens/title.hpp"

namespace vx::app {

namespace {

using console::Console;
using console::endProgram;
using console::TextColor;

constexpr std::string_view kErrorLine = "..aye.. there a err0r?";

void endAtOnce(Console&, forms::FileStore&) {
    endProgram();
}

void quitWithThanks(Console& console, forms::FileStore&) {
    screens::showThanks(console);
}

// Where the failure left the cursor, in the colours it left in force: the
// line stands over whatever was showing.
[[noreturn]] void errorTrap(Console& console) {
    console.writeLine(kErrorLine);
    endProgram();
}

[[noreturn]] void runFlow(Console& console, forms::FileStore& files, screens::MainMenu& menu,
                          const DispatchTable& dispatch) {
    screens::showTitle(console);
    const screens::MenuChoice choice = screens::runMainMenu(console, menu);
    console.setColor(TextColor::White, TextColor::Black);
    dispatch[static_cast<std::size_t>(choice)](console, files);
    // Every screen ends the run itself; one that came back ends it here.
    endProgram();
}

}  // namespace

// clang-format off
const DispatchTable choiceScreens = {
    endAtOnce,             // None: Esc at the menu
    forms::runArtistForm,  // Artist
    forms::runSiteForm,    // Site
    forms::runModForm,     // Mod
    quitWithThanks,        // Quit
};
// clang-format on

void runProgram(Console& console, forms::FileStore& files, const DispatchTable& dispatch) {
    screens::MainMenu menu;
    console.setColor(TextColor::LightGrey, TextColor::Black);
    console.clearScreen();
    try {
        // The 80x25 text mode with the print window on the whole screen is
        // set up by the platform before the console reaches here; the model
        // is always so. Clearing again on it costs nothing: no frame has
        // been shown yet.
        console.setColor(TextColor::LightGrey, TextColor::Black);
        console.clearScreen();
        console.hideCursor();
        runFlow(console, files, menu, dispatch);
    } catch (const std::exception&) {
        // Every run-time failure: the file writer's RuntimeFailure, and any
        // other failure of the library (no memory) alike.
        errorTrap(console);
    }
}

}  // namespace vx::app
