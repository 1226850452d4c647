#include "console/renderer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vx::console {
namespace {

// The PC's colour order to ANSI's: blue and red, cyan and brown swap.
constexpr std::array<int, 8> ansiColor = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int r, g, b;
};
constexpr std::array<Rgb, 16> vgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

int index(TextColor c) {
    return static_cast<int>(c);
}

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

// Appends one SGR parameter, with the separator when others came before.
void appendParam(std::string& out, std::string_view param) {
    if (!out.empty()) out += ';';
    out += param;
}

void appendRgb(std::string& out, int selector, TextColor c) {
    const Rgb& rgb = vgaPalette[static_cast<std::size_t>(index(c))];
    std::string p = std::to_string(selector) + ";2;" + std::to_string(rgb.r) + ';' +
                    std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
    appendParam(out, p);
}

bool isBright(TextColor c) {
    return index(c) >= 8;
}

// The PC cell has scan lines 0-7. Thin bars low in the cell (the fields'
// 3-4, the PC's own 6-7) show as an underline; a range from the upper lines,
// one covering more than half the cell, or a split one shows as a block.
constexpr int steadyBlock = 2;
constexpr int steadyUnderline = 4;

int cursorStyle(const CursorShape& shape) {
    if (shape.startLine <= 2 || shape.startLine > shape.endLine) return steadyBlock;
    if (shape.endLine - shape.startLine >= 4) return steadyBlock;
    return steadyUnderline;
}

bool isBlank(const Cell& cell) {
    return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && cell.bg == TextColor::Black;
}

std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>(row - 1) * Screen::Columns + static_cast<std::size_t>(column - 1);
}

}  // namespace

ColorMode chooseColorMode(Encoding encoding, const char* colorterm) {
    if (colorterm != nullptr &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return ColorMode::TrueColor;
    }
    return encoding == Encoding::Cp437 ? ColorMode::Bold : ColorMode::Bright;
}

CursorDialect chooseCursorDialect(const char* term) {
    const bool linux = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    return linux ? CursorDialect::LinuxConsole : CursorDialect::Decscusr;
}

void Renderer::appendCursorStyle(std::string& out, int style) const {
    if (cursor_ == CursorDialect::LinuxConsole) {
        // The console's sizes: 2 an underline, 6 a full block, 0 its default.
        out += style == 0 ? "\x1b[?0c" : style == steadyBlock ? "\x1b[?6c" : "\x1b[?2c";
        return;
    }
    out += "\x1b[";
    appendNumber(out, style);
    out += " q";
}

void Renderer::setSize(int rows, int columns) {
    rows_ = std::clamp(rows, 1, Screen::Rows);
    columns_ = std::clamp(columns, 1, Screen::Columns);
}

void Renderer::forget() {
    known_ = false;
    sgr_.reset();
    row_.reset();
    column_.reset();
    visible_.reset();
    style_.reset();
}

std::string_view Renderer::start() {
    return "\x1b[?7l";
}

std::string Renderer::render(const Screen& screen) {
    std::string out;
    if (!known_) {
        // Whatever was there (a shell, a resized window) goes; the colours
        // are then the terminal's defaults, set afresh by the first cell.
        out += "\x1b[0m\x1b[2J";
    }
    const CursorShape& shape = screen.cursorShape();
    const bool visible =
        shape.visible && screen.shownCursorRow() <= rows_ && screen.shownCursorColumn() <= columns_;
    // Hide before painting so the cursor does not run along the cells.
    if (!visible && visible_ != false) {
        out += "\x1b[?25l";
        visible_ = false;
    }
    for (int r = 1; r <= rows_; ++r) {
        for (int c = 1; c <= columns_; ++c) {
            const Cell& cell = screen.cell(r, c);
            Cell& shown = shown_[cellIndex(r, c)];
            if (known_ && shown == cell) continue;
            moveTo(out, r, c, screen);
            setColors(out, cell);
            putCell(out, cell);
            shown = cell;
            // Past the last column terminals disagree where the cursor is.
            if (c == columns_) {
                column_.reset();
            } else {
                column_ = c + 1;
            }
        }
    }
    known_ = true;
    if (visible) {
        moveTo(out, screen.shownCursorRow(), screen.shownCursorColumn(), screen);
        const int style = cursorStyle(shape);
        if (style_ != style) {
            appendCursorStyle(out, style);
            style_ = style;
        }
        if (visible_ != true) {
            out += "\x1b[?25h";
            visible_ = true;
        }
    }
    return out;
}

void Renderer::moveTo(std::string& out, int row, int column, const Screen& screen) {
    if (row_ == row && column_ == column) return;
    if (row_ == row && column_ && column > *column_) {
        // Rewriting a few unchanged cells in the colours in force is cheaper
        // than a cursor motion.
        std::string cells;
        bool sameColors = sgr_.has_value();
        for (int c = *column_; c < column && sameColors; ++c) {
            const Cell& cell = screen.cell(row, c);
            sameColors = cell.fg == sgr_->fg && cell.bg == sgr_->bg;
            putCell(cells, cell);
        }
        const int gap = column - *column_;
        const std::size_t motion = gap == 1 ? 3 : 3 + std::to_string(gap).size();
        if (sameColors && cells.size() <= motion) {
            out += cells;
        } else {
            out += "\x1b[";
            if (gap > 1) appendNumber(out, gap);
            out += 'C';
        }
    } else if (column == 1 && row_ == row) {
        out += '\r';
    } else if (column == 1 && row_ && row == *row_ + 1) {
        out += "\r\n";
    } else if (row == 1 && column == 1) {
        out += "\x1b[H";
    } else {
        out += "\x1b[";
        appendNumber(out, row);
        if (column > 1) {
            out += ';';
            appendNumber(out, column);
        }
        out += 'H';
    }
    row_ = row;
    column_ = column;
}

void Renderer::appendFg(std::string& out, TextColor fg) const {
    const int ansi = ansiColor[static_cast<std::size_t>(index(fg) & 7)];
    switch (colors_) {
        case ColorMode::TrueColor:
            appendRgb(out, 38, fg);
            break;
        case ColorMode::Bright:
            appendParam(out, std::to_string((isBright(fg) ? 90 : 30) + ansi));
            break;
        case ColorMode::Bold:
            appendParam(out, std::to_string(30 + ansi));
            break;
    }
}

void Renderer::appendBg(std::string& out, TextColor bg) const {
    // The background is always explicit, never the terminal's default, so a
    // light-themed terminal still shows black.
    if (colors_ == ColorMode::TrueColor) {
        appendRgb(out, 48, bg);
    } else {
        appendParam(out, std::to_string(40 + ansiColor[static_cast<std::size_t>(index(bg) & 7)]));
    }
}

void Renderer::setColors(std::string& out, const Cell& cell) {
    const bool bold = colors_ == ColorMode::Bold && isBright(cell.fg);
    const Sgr want{cell.fg, cell.bg, bold};
    std::string params;
    if (!sgr_ || (sgr_->bold && !bold)) {
        // ANSI-BBS terminals know no "bold off" but the full reset.
        if (sgr_) params = "0";
        if (bold) appendParam(params, "1");
        appendFg(params, want.fg);
        appendBg(params, want.bg);
    } else {
        if (bold && !sgr_->bold) appendParam(params, "1");
        if (want.fg != sgr_->fg) appendFg(params, want.fg);
        if (want.bg != sgr_->bg) appendBg(params, want.bg);
    }
    sgr_ = want;
    if (params.empty()) return;
    out += "\x1b[";
    out += params;
    out += 'm';
}

void Renderer::putCell(std::string& out, const Cell& cell) {
    if (encoding_ == Encoding::Utf8) {
        cp437::appendUtf8(out, cell.ch);
    } else {
        // Raw control bytes would drive the terminal instead of showing.
        out += cell.ch < 0x20 ? ' ' : static_cast<char>(cell.ch);
    }
}

std::string Renderer::restore() const {
    std::string out = "\x1b[0m";
    if (known_) moveBelowLastRow(out);
    out += "\x1b[?7h";
    appendCursorStyle(out, 0);
    out += "\x1b[?25h";
    return out;
}

void Renderer::moveBelowLastRow(std::string& out) const {
    int lastRow = 0;
    for (int r = 1; r <= rows_; ++r) {
        for (int c = 1; c <= columns_; ++c) {
            if (!isBlank(shown_[cellIndex(r, c)])) {
                lastRow = r;
                break;
            }
        }
    }
    if (lastRow == 0) {
        out += "\x1b[H";
    } else {
        // CR LF from the last non-blank row: on the bottom row it scrolls,
        // in the terminal's own colours, so the prompt gets a fresh row.
        out += "\x1b[";
        appendNumber(out, lastRow);
        out += "H\r\n";
    }
}

}  // namespace vx::console
