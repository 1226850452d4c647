#include "ansi/sequences.hpp"

#include <array>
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

// The bytes of one sequence, gathered on the stack and appended to the
// frame at once: a string grown a byte at a time costs more than the bytes.
class Spelling {
  public:
    Spelling& text(std::string_view s) {
        for (const char c : s) text_[size_++] = c;
        return *this;
    }
    Spelling& put(char c) {
        text_[size_++] = c;
        return *this;
    }
    // A number of up to three digits.
    Spelling& number(int n) {
        if (n >= 100) text_[size_++] = static_cast<char>('0' + n / 100);
        if (n >= 10) text_[size_++] = static_cast<char>('0' + n / 10 % 10);
        text_[size_++] = static_cast<char>('0' + n % 10);
        return *this;
    }
    std::size_t size() const { return size_; }
    void appendTo(std::string& out) const { out.append(text_.data(), size_); }

  private:
    // The longest: a reset, bold and two 24-bit colours. Only the bytes
    // written are read.
    std::array<char, 48> text_;
    std::size_t size_ = 0;
};

// The start of an SGR; its parameters follow.
constexpr std::string_view sgrStart = "\x1b[";

// SGR parameters, each after a separator when others came before.
class Params : public Spelling {
  public:
    Params() { text(sgrStart); }
    void param(int p) {
        if (size() > sgrStart.size()) put(';');
        number(p);
    }
};

// A number of up to three digits.
void appendNumber(std::string& out, int n) {
    Spelling().number(n).appendTo(out);
}

// ESC [ n final, the count 1 left out.
void appendCounted(std::string& out, int n, char final) {
    Spelling s;
    s.text("\x1b[");
    if (n != 1) s.number(n);
    s.put(final).appendTo(out);
}

void appendRgb(Params& out, int selector, TextColor c) {
    const console::Rgb& rgb = console::vgaPalette[static_cast<std::size_t>(index(c))];
    out.param(selector);
    out.text(";2;").number(rgb.r).put(';').number(rgb.g).put(';').number(rgb.b);
}

// The PC cell has scan lines 0-7. Thin bars low in the cell (the fields'
// 3-4, the PC's own 6-7) show as an underline; a range from the upper lines,
// one covering more than half the cell, or a split one shows as a block.
constexpr int steadyUnderline = 4;

}  // namespace

std::string cup(int row, int column) {
    std::string out;
    appendCup(out, row, column);
    return out;
}

void appendCup(std::string& out, int row, int column) {
    Spelling s;
    s.text("\x1b[");
    if (row != 1 || column != 1) s.number(row);
    if (column > 1) s.put(';').number(column);
    s.put('H').appendTo(out);
}

std::size_t cupCost(int row, int column) {
    if (row == 1 && column == 1) return 3;
    const auto count = [](int n) { return static_cast<std::size_t>(digits(n)); };
    return 3 + count(row) + (column > 1 ? 1 + count(column) : 0);
}

void appendCuu(std::string& out, int n) {
    appendCounted(out, n, 'A');
}

void appendCud(std::string& out, int n) {
    appendCounted(out, n, 'B');
}

void appendCuf(std::string& out, int n) {
    appendCounted(out, n, 'C');
}

void appendCub(std::string& out, int n) {
    appendCounted(out, n, 'D');
}

std::string_view ind() {
    return "\x1b"
           "D";
}

std::string_view ri() {
    return "\x1bM";
}

std::string_view el() {
    return "\x1b[K";
}

void appendEch(std::string& out, int n) {
    appendCounted(out, n, 'X');
}

std::string_view dch() {
    return "\x1b[P";
}

std::string_view ed() {
    return "\x1b[2J";
}

void appendRep(std::string& out, int n) {
    appendCounted(out, n, 'b');
}

std::string_view sgrReset() {
    return "\x1b[0m";
}

std::string_view decawm(bool on) {
    return on ? "\x1b[?7h" : "\x1b[?7l";
}

std::string_view dectcem(bool shown) {
    return shown ? "\x1b[?25h" : "\x1b[?25l";
}

std::string_view decsc() {
    return "\x1b"
           "7";
}

std::string_view decrc() {
    return "\x1b"
           "8";
}

std::string_view dsrCursor() {
    return "\x1b[6n";
}

int cursorStyle(const CursorShape& shape) {
    if (shape.startLine <= 2 || shape.startLine > shape.endLine) return steadyBlock;
    if (shape.endLine - shape.startLine >= 4) return steadyBlock;
    return steadyUnderline;
}

Sgr Sequences::appendColorChange(std::string& out, const std::optional<Sgr>& sgr,
                                 const Cell& want, bool blankOnly, bool reset) const {
    const Sgr after = colorsAfter(sgr, want, blankOnly, reset);
    if (!sendsColors(sgr, after, reset)) return after;
    if (blankOnly && sgr && !reset) {
        appendBackground(out, want.bg);
        return after;
    }
    Params params;
    if (reset || !sgr || (sgr->bold && !after.bold)) {
        // ANSI-BBS terminals know no "bold off" but the full reset.
        params.param(0);
        if (after.bold) params.param(1);
        appendFg(params, want.fg);
        appendBg(params, want.bg);
    } else {
        if (after.bold && !sgr->bold) params.param(1);
        if (want.fg != sgr->fg) appendFg(params, want.fg);
        if (want.bg != sgr->bg) appendBg(params, want.bg);
    }
    params.put('m').appendTo(out);
    return after;
}

void Sequences::appendBackground(std::string& out, TextColor bg) const {
    Params params;
    appendBg(params, bg);
    params.put('m').appendTo(out);
}

template <typename Out>
void Sequences::appendFg(Out& out, TextColor fg) const {
    const int ansi = console::ansiColor(fg);
    switch (profile_.colors) {
        case ColorMode::TrueColor:
            appendRgb(out, 38, fg);
            break;
        case ColorMode::Bright:
            out.param((isBright(fg) ? 90 : 30) + ansi);
            break;
        case ColorMode::Bold:
            out.param(30 + ansi);
            break;
    }
}

template <typename Out>
void Sequences::appendBg(Out& out, TextColor bg) const {
    // The background is always explicit, never the terminal's default, so a
    // light-themed terminal still shows black.
    if (profile_.colors == ColorMode::TrueColor) {
        appendRgb(out, 48, bg);
    } else {
        out.param(40 + console::ansiColor(bg));
    }
}

void Sequences::appendCursorStyle(std::string& out, int style) const {
    if (profile_.cursor == CursorDialect::LinuxConsole) {
        // The console's sizes: 2 an underline, 6 a full block, 0 its default.
        out += style == 0 ? "\x1b[?0c" : style == steadyBlock ? "\x1b[?6c" : "\x1b[?2c";
        return;
    }
    out += "\x1b[";
    appendNumber(out, style);
    out += " q";
}

}  // namespace vx::ansi
