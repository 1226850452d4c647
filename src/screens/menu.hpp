// The light-bar menu below the title: four entries, Up and Down move the bar.
#pragma once

#include <array>
#include <string_view>

#include "console/console.hpp"

namespace vx::screens {

enum class MenuChoice : int { None = 0, Artist = 1, Site = 2, Mod = 3, Quit = 4 };

// The menu's item list and count. Start-up makes one; the menu fills it when
// it runs, and only the menu reads it.
class MainMenu {
  public:
    static constexpr int ItemCount = 4;

    // Draws the menu in rows 17-20 and waits for Enter (the selected entry's
    // choice) or Esc (None); other keys are ignored.
    MenuChoice run(console::Console& console);

  private:
    void fill();
    void draw(console::Console& console) const;
    std::string_view item(int index) const;  // 1 to ItemCount

    std::array<std::string_view, ItemCount> items_{};
    int count_ = ItemCount;
    int selection_ = 1;
};

// The light-bar menu in rows 17-20; Enter picks, Esc gives None.
MenuChoice runMainMenu(console::Console& console, MainMenu& menu);
// The same with a menu of its own.
MenuChoice runMainMenu(console::Console& console);

}  // namespace vx::screens
