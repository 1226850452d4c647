#include "screens/form_header.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "console/cp437.hpp"
#include "forms/forms.hpp"

namespace vx::forms {

using console::TextColor;
using screens::FormHeader;

namespace {

constexpr auto Shade = static_cast<unsigned char>(176);  // ░
constexpr auto Solid = static_cast<unsigned char>(178);  // ▓
constexpr int SignatureColumn = 69;  // row 1 from here: the two spaces and "qz.vexari"
constexpr int EndPieceLength = 3;    // "▀▀▓" and "▓▀▀" at the ends of row 5

struct Colours {
    TextColor fg;
    TextColor bg;
    friend bool operator==(const Colours&, const Colours&) = default;
};

// The colours of one header cell, from the character it holds and where.
Colours cellColours(int row, int column, int rowLength, unsigned char ch) {
    const bool signature = row == 1 && column >= SignatureColumn;
    const bool endPiece =
        row == 5 && (column <= EndPieceLength || column > rowLength - EndPieceLength);
    if (row > 5 || signature || endPiece) return {TextColor::LightGrey, TextColor::Black};
    if (ch == Solid) return {TextColor::White, TextColor::LightGrey};
    if (ch == Shade) return {TextColor::DarkGrey, TextColor::Black};
    return {TextColor::White, TextColor::Black};
}

}  // namespace

void paintFormHeader(console::Console& console) {
    console.setColor(TextColor::White);
    for (std::size_t r = 0; r < FormHeader.size(); ++r) {
        const std::string_view text = FormHeader[r];
        const int row = static_cast<int>(r) + 1;
        const int length = static_cast<int>(text.size());
        // Runs of one colour pair, each written at once.
        std::size_t start = 0;
        while (start < text.size()) {
            const auto coloursAt = [&](std::size_t i) {
                return cellColours(row, static_cast<int>(i) + 1, length,
                                   static_cast<unsigned char>(text[i]));
            };
            const Colours colours = coloursAt(start);
            std::size_t end = start + 1;
            while (end < text.size() && coloursAt(end) == colours) ++end;
            console.setColor(colours.fg, colours.bg);
            console.writeText(text.substr(start, end - start));
            start = end;
        }
        console.writeLine();
    }
}

}  // namespace vx::forms
