#include "screens/menu.hpp"

#include <cstddef>

#include "console/keys.hpp"

namespace vx::screens {

namespace {

using console::TextColor;

constexpr int kFirstRow = 17;
constexpr int kColumn = 33;

}  // namespace

std::string_view MainMenu::item(int index) {
    return Items[static_cast<std::size_t>(index - 1)];
}

void MainMenu::draw(console::Console& console) const {
    console.setColor(TextColor::LightGrey, TextColor::Black);
    for (int i = 1; i <= ItemCount; ++i) {
        console.placeCursor(kFirstRow + i - 1, kColumn);
        console.writeLine(item(i));
    }
    // The bar is the selected entry written again, in white, over its grey copy.
    console.setColor(TextColor::White, TextColor::Black);
    console.placeCursor(kFirstRow + selection_ - 1, kColumn);
    console.writeLine(item(selection_));
    // The hidden cursor rests on the selection's first letter: screen readers
    // and braille displays follow the cursor, not the colour.
    const std::string_view selected = item(selection_);
    const auto lead = static_cast<int>(selected.find_first_not_of(' '));
    console.placeCursor(kFirstRow + selection_ - 1, kColumn + lead);
}

MenuChoice MainMenu::run(console::Console& console) {
    selection_ = 1;
    draw(console);
    for (;;) {
        const std::string key = console.waitKey();
        if (key == console::keys::Up) {
            selection_ = selection_ == 1 ? ItemCount : selection_ - 1;
            draw(console);
        } else if (key == console::keys::Down) {
            selection_ = selection_ == ItemCount ? 1 : selection_ + 1;
            draw(console);
        } else if (key == console::keys::Esc) {
            return MenuChoice::None;
        } else if (key == console::keys::Enter) {
            return static_cast<MenuChoice>(selection_);
        }
    }
}

MenuChoice runMainMenu(console::Console& console, MainMenu& menu) {
    return menu.run(console);
}

}  // namespace vx::screens
