#include "ansi/sequences.hpp"

#include <string_view>

#include "console/palette.hpp"

namespace vx::ansi {
namespace {

int index(TextColor c) {
    return static_cast<int>(c);
}

bool isBright(TextColor c) {
    return index(c) >= 8;
}

int digits(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// A number of up to three digits, without a string of its own.
void appendNumber(std::string& out, int n) {
    if (n >= 100) out += static_cast<char>('0' + n / 100);
    if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// Appends one SGR parameter, with the separator when others came before.
void appendParam(std::string& out, int param) {
    if (!out.empty()) out += ';';
    appendNumber(out, param);
}

void appendRgb(std::string& out, int selector, TextColor c) {
    const console::Rgb& rgb = console::vgaPalette[static_cast<std::size_t>(index(c))];
    appendParam(out, selector);
    out += ";2;";
    appendNumber(out, rgb.r);
    out += ';';
    appendNumber(out, rgb.g);
    out += ';';
    appendNumber(out, rgb.b);
}

// The PC cell has scan lines 0-7. Thin bars low in the cell (the fields'
// 3-4, the PC's own 6-7) show as an underline; a range from the upper lines,
// one covering more than half the cell, or a split one shows as a block.
constexpr int steadyUnderline = 4;

}  // namespace

std::size_t countedCost(int n) {
    return n == 1 ? 3 : 3 + static_cast<std::size_t>(digits(n));
}

void appendCounted(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) appendNumber(out, n);
    out += final;
}

std::string counted(int n, char final) {
    std::string out;
    appendCounted(out, n, final);
    return out;
}

std::string placement(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    std::string out = "\x1b[";
    appendNumber(out, row);
    if (column > 1) {
        out += ';';
        appendNumber(out, column);
    }
    out += 'H';
    return out;
}

std::string_view dsrCursor() {
    return "\x1b[6n";
}

int cursorStyle(const CursorShape& shape) {
    if (shape.startLine <= 2 || shape.startLine > shape.endLine) return steadyBlock;
    if (shape.endLine - shape.startLine >= 4) return steadyBlock;
    return steadyUnderline;
}

void Sequences::appendGlyph(std::string& out, std::uint8_t ch) const {
    if (dialect_.encoding == Encoding::Utf8) {
        console::cp437::appendUtf8(out, glyph(ch));
    } else {
        // Raw control bytes would drive the terminal instead of showing.
        out += static_cast<char>(glyph(ch));
    }
}

Sgr Sequences::sgrOf(const Cell& cell) const {
    return Sgr{cell.fg, cell.bg, dialect_.colors == ColorMode::Bold && isBright(cell.fg)};
}

std::pair<std::string, Sgr> Sequences::colorChange(const std::optional<Sgr>& sgr, const Cell& want,
                                                   bool blankOnly, bool reset) const {
    std::string params;
    if (blankOnly && sgr && !reset) {
        if (sgr->bg == want.bg) return {params, *sgr};
        return {background(want.bg), Sgr{sgr->fg, want.bg, sgr->bold}};
    }
    const bool bold = sgrOf(want).bold;
    if (reset || !sgr || (sgr->bold && !bold)) {
        // ANSI-BBS terminals know no "bold off" but the full reset.
        params.push_back('0');
        if (bold) appendParam(params, 1);
        appendFg(params, want.fg);
        appendBg(params, want.bg);
    } else {
        if (bold && !sgr->bold) appendParam(params, 1);
        if (want.fg != sgr->fg) appendFg(params, want.fg);
        if (want.bg != sgr->bg) appendBg(params, want.bg);
    }
    if (!params.empty()) {
        params.insert(0, "\x1b[");
        params += 'm';
    }
    return {params, Sgr{want.fg, want.bg, bold}};
}

std::string Sequences::background(TextColor bg) const {
    std::string params;
    appendBg(params, bg);
    params.insert(0, "\x1b[");
    params += 'm';
    return params;
}

void Sequences::appendFg(std::string& out, TextColor fg) const {
    const int ansi = console::ansiColor(fg);
    switch (dialect_.colors) {
        case ColorMode::TrueColor:
            appendRgb(out, 38, fg);
            break;
        case ColorMode::Bright:
            appendParam(out, (isBright(fg) ? 90 : 30) + ansi);
            break;
        case ColorMode::Bold:
            appendParam(out, 30 + ansi);
            break;
    }
}

void Sequences::appendBg(std::string& out, TextColor bg) const {
    // The background is always explicit, never the terminal's default, so a
    // light-themed terminal still shows black.
    if (dialect_.colors == ColorMode::TrueColor) {
        appendRgb(out, 48, bg);
    } else {
        appendParam(out, 40 + console::ansiColor(bg));
    }
}

void Sequences::appendCursorStyle(std::string& out, int style) const {
    if (dialect_.cursor == CursorDialect::LinuxConsole) {
        // The console's sizes: 2 an underline, 6 a full block, 0 its default.
        out += style == 0 ? "\x1b[?0c" : style == steadyBlock ? "\x1b[?6c" : "\x1b[?2c";
        return;
    }
    out += "\x1b[";
    appendNumber(out, style);
    out += " q";
}

}  // namespace vx::ansi
