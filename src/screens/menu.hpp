// The light-bar menu below the title: four entries, Up and Down move the bar.
#pragma once

#include <array>
#include <string_view>

#include "console/console.hpp"

namespace vx::screens {

enum class MenuChoice : int { None = 0, Artist = 1, Site = 2, Mod = 3, Quit = 4 };

// The menu: its item list, a table of its own, and the selection. Start-up
// makes one; only the menu reads it.
class MainMenu {
  public:
    static constexpr int ItemCount = 4;
    // Entries 2 and 3 begin with a space: their first letter stands one
    // column right of the others'.
    static constexpr std::array<std::string_view, ItemCount> Items = {
        "Artist App",
        " Site App",
        " Mod. App",
        "Quit 2 Dos",
    };

    // Draws the menu in rows 17-20 and waits for Enter (the selected entry's
    // choice) or Esc (None); other keys are ignored.
    MenuChoice run(console::Console& console);

  private:
    void draw(console::Console& console) const;
    static std::string_view item(int index);  // 1 to ItemCount

    int selection_ = 1;
};

// The light-bar menu in rows 17-20; Enter picks, Esc gives None.
MenuChoice runMainMenu(console::Console& console, MainMenu& menu);

}  // namespace vx::screens
