#include "platform/windows/console_layout.hpp"

#include <algorithm>

#include "console/screen.hpp"

namespace vx::windows {
namespace {

constexpr int Columns = console::Screen::Columns;
constexpr int Rows = console::Screen::Rows;

bool holdsScreen(const CellSize& size) {
    return size.columns >= Columns && size.rows >= Rows;
}

// A window of `columns` x `rows` moved no further than it must from `from`
// to stay inside `buffer`.
CellRect windowOfSize(const CellRect& from, int columns, int rows, const CellSize& buffer) {
    const int left = std::clamp(from.left, 0, std::max(buffer.columns - columns, 0));
    const int top = std::clamp(from.top, 0, std::max(buffer.rows - rows, 0));
    return {left, top, left + columns - 1, top + rows - 1};
}

// The largest window a buffer may have depends on the buffer too, so the
// whole screen is asked for; the console says then whether it fits.
Layout secondBuffer() {
    Layout layout;
    layout.buffer = ScreenBuffer::Second;
    layout.window = CellRect{0, 0, Columns - 1, Rows - 1};
    return layout;
}

}  // namespace

Layout chooseLayout(const FoundConsole& found) {
    // A pseudo-console is only ever drawn in: its host owns window and buffer.
    if (!found.pseudoConsole && !holdsScreen(found.buffer)) return secondBuffer();

    Layout layout;
    // New output starts on the cursor's row, or below it when that row
    // holds something already (a prompt without its line end).
    const int start = found.cursor.row + (found.cursor.column > 0 ? 1 : 0);
    layout.scrollUp = std::max(0, start + Rows - found.buffer.rows);
    layout.scrollUp = std::min(layout.scrollUp, start);  // a buffer under 25 rows
    if (found.pseudoConsole) {
        layout.origin = {0, start - layout.scrollUp};
        return layout;
    }

    // The window grows to show the whole screen where the display allows,
    // never shrinks, and moves so that the screen stands at its top.
    const int columns =
        std::clamp(found.window.columns(), std::min(Columns, found.largestWindow.columns),
                   found.buffer.columns);
    const int rows = std::clamp(found.window.rows(), std::min(Rows, found.largestWindow.rows),
                                found.buffer.rows);
    CellRect moved = found.window;
    moved.top = start - layout.scrollUp;
    const CellRect window = windowOfSize(moved, columns, rows, found.buffer);
    layout.origin = {std::min(window.left, found.buffer.columns - Columns), moved.top};
    if (window != found.window) layout.window = window;
    return layout;
}

std::optional<CellRect> windowAtEnd(const FoundConsole& found, const Layout& layout,
                                    int cursorRow) {
    if (found.pseudoConsole || layout.buffer == ScreenBuffer::Second) return std::nullopt;
    // The old size; its top on the screen's first row, or lower where the
    // window is too short to show down to the cursor.
    CellRect wanted = found.window;
    wanted.top = std::max(layout.origin.row, cursorRow - found.window.rows() + 1);
    wanted.left = layout.window ? layout.window->left : found.window.left;
    return windowOfSize(wanted, found.window.columns(), found.window.rows(), found.buffer);
}

bool isPseudoConsole(const ConsoleHost& host) {
    return host.hasWindow && host.windowClass == L"PseudoConsoleWindow";
}

}  // namespace vx::windows
