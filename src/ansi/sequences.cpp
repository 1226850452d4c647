#include "ansi/sequences.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "console/palette.hpp"

namespace vx::ansi {
namespace {

// The bytes of one sequence, gathered on the stack and appended to the
// frame at once: a string grown a byte at a time costs more than the bytes.
class Spelling {
  public:
    Spelling& csi() { return put('\x1b').put('['); }
    Spelling& put(char c) {
        text_[size_++] = c;
        return *this;
    }
    // A number of up to three digits.
    Spelling& number(int n) {
        if (n >= 100) {
            text_[size_++] = static_cast<char>('0' + n / 100);
            n %= 100;
            text_[size_++] = static_cast<char>('0' + n / 10);
        } else if (n >= 10) {
            text_[size_++] = static_cast<char>('0' + n / 10);
        }
        text_[size_++] = static_cast<char>('0' + n % 10);
        return *this;
    }
    std::size_t size() const { return size_; }
    void appendTo(std::string& out) const { out.append(text_.data(), size_); }

  protected:
    // A part of at most `N` bytes, copied whole (a copy of a known size
    // takes a few moves, not a call) and counted by its own size.
    template <std::size_t N>
    void part(const std::array<char, N>& text, std::size_t size) {
        std::memcpy(text_.data() + size_, text.data(), N);
        size_ += size;
    }

  private:
    // The longest: a reset, bold and two 24-bit colours, and room for the
    // whole copy of a last part. Only the bytes written are read.
    std::array<char, 64> text_;
    std::size_t size_ = 0;
};

// The start of an SGR; its parameters follow.
constexpr std::string_view sgrStart = "\x1b[";

// A colour's SGR parameter as text, made once for each colour form.
struct ColorParam {
    std::array<char, 16> text;
    std::size_t size;
};
using ColorParams = std::array<ColorParam, 16>;

constexpr void putNumber(ColorParam& p, int n) {
    if (n >= 100) p.text[p.size++] = static_cast<char>('0' + n / 100);
    if (n >= 10) p.text[p.size++] = static_cast<char>('0' + n / 10 % 10);
    p.text[p.size++] = static_cast<char>('0' + n % 10);
}

// 30-37 and 40-47 by the colour's low three bits, plus `brightBase - base`
// for the bright ones where given.
constexpr ColorParams indexedParams(int base, int brightBase) {
    ColorParams params{};
    for (std::size_t c = 0; c < params.size(); ++c) {
        const int ansi = console::ansiColor(static_cast<TextColor>(c));
        putNumber(params[c], (c >= 8 ? brightBase : base) + ansi);
    }
    return params;
}

// 38;2;r;g;b and 48;2;r;g;b from the VGA palette.
constexpr ColorParams rgbParams(int selector) {
    ColorParams params{};
    for (std::size_t c = 0; c < params.size(); ++c) {
        ColorParam& p = params[c];
        const console::Rgb& rgb = console::vgaPalette[c];
        putNumber(p, selector);
        p.text[p.size++] = ';';
        p.text[p.size++] = '2';
        for (const int part : {rgb.r, rgb.g, rgb.b}) {
            p.text[p.size++] = ';';
            putNumber(p, part);
        }
    }
    return params;
}

constexpr ColorParams brightFg = indexedParams(30, 90);
constexpr ColorParams boldFg = indexedParams(30, 30);
constexpr ColorParams rgbFg = rgbParams(38);
constexpr ColorParams indexedBg = indexedParams(40, 40);
constexpr ColorParams rgbBg = rgbParams(48);

// SGR parameters, each after a separator when others came before.
class Params : public Spelling {
  public:
    Params() { csi(); }
    void param(int p) {
        if (size() > sgrStart.size()) put(';');
        number(p);
    }
    void param(const ColorParam& p) {
        if (size() > sgrStart.size()) put(';');
        part(p.text, p.size);
    }
};

const ColorParam& colorParam(const ColorParams& params, TextColor c) {
    return params[static_cast<std::size_t>(c) & 15];
}

// A number of up to three digits.
void appendNumber(std::string& out, int n) {
    Spelling().number(n).appendTo(out);
}

// ESC [ n final, the count 1 left out.
void appendCounted(std::string& out, int n, char final) {
    Spelling s;
    s.csi();
    if (n != 1) s.number(n);
    s.put(final).appendTo(out);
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
    s.csi();
    if (row != 1 || column != 1) s.number(row);
    if (column > 1) s.put(';').number(column);
    s.put('H').appendTo(out);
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

Sgr Sequences::appendColorChange(std::string& out, const std::optional<Sgr>& sgr, const Cell& want,
                                 bool blankOnly, bool reset) const {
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

std::size_t Sequences::shortestColorChange() const {
    const auto shortest = [](const ColorParams& params) {
        return std::min_element(
                   params.begin(), params.end(),
                   [](const ColorParam& a, const ColorParam& b) { return a.size < b.size; })
            ->size;
    };
    const std::size_t frame = sgrStart.size() + 1;  // ESC [ and m
    switch (profile_.colors) {
        case ColorMode::TrueColor:
            return frame + std::min(shortest(rgbFg), shortest(rgbBg));
        case ColorMode::Bright:
            return frame + std::min(shortest(brightFg), shortest(indexedBg));
        case ColorMode::Bold:
            break;
    }
    return frame + 1;  // bold alone
}

template <typename Out>
void Sequences::appendFg(Out& out, TextColor fg) const {
    switch (profile_.colors) {
        case ColorMode::TrueColor:
            out.param(colorParam(rgbFg, fg));
            break;
        case ColorMode::Bright:
            out.param(colorParam(brightFg, fg));
            break;
        case ColorMode::Bold:
            out.param(colorParam(boldFg, fg));
            break;
    }
}

template <typename Out>
void Sequences::appendBg(Out& out, TextColor bg) const {
    // The background is always explicit, never the terminal's default, so a
    // light-themed terminal still shows black.
    out.param(colorParam(profile_.colors == ColorMode::TrueColor ? rgbBg : indexedBg, bg));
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
