#include "forms/form_tables.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "console/cp437.hpp"

namespace vx::forms {
namespace {

using namespace console::cp437::literals;
constexpr auto G = console::TextColor::LightGrey;
constexpr auto D = console::TextColor::DarkGrey;  // the dots and marks
constexpr int FileLabelLength = 17;

template <typename T, std::size_t... N>
consteval std::array<T, (N + ...)> join(const std::array<T, N>&... parts) {
    std::array<T, (N + ...)> out{};
    std::size_t next = 0;
    (
        [&] {
            for (const T& item : parts) out[next++] = item;
        }(),
        ...);
    return out;
}

template <std::size_t N>
consteval bool labelsFit(const std::array<Field, N>& fields) {
    // Not std::ranges: the web build's standard library has no ranges yet.
    return std::all_of(fields.begin(), fields.end(), [](const Field& field) {
        return field.fileLabel.size() == FileLabelLength;
    });
}

// A field's question is read out as the frame paints it, so it must be one
// of the frame's pieces.
template <std::size_t F, std::size_t N>
consteval bool questionsPainted(const std::array<Piece, F>& frame,
                                const std::array<Field, N>& fields) {
    return std::all_of(fields.begin(), fields.end(), [&](const Field& field) {
        return std::any_of(frame.begin(), frame.end(),
                           [&](const Piece& piece) { return piece.text == field.question; });
    });
}

// ---- the frames ----------------------------------------------------------

// Laid out as the rows they paint.
// clang-format off
constexpr auto artistFrame = std::to_array<Piece>({
    {8, 1, G, "▓"_cp}, {8, 26, D, ".."}, {8, 30, G, "artist application"}, {8, 49, D, ".."}, {8, 79, G, "▒"_cp},
    {9, 1, G, "▒"_cp}, {9, 4, D, ".."}, {9, 6, G, "whats yer handle"}, {9, 22, D, "."},
        {9, 47, D, ".."}, {9, 49, G, "3 boards you've drawn for"}, {9, 74, D, "."}, {9, 79, G, "░"_cp},
    {10, 8, D, ".."}, {10, 10, G, "2 letter abb"}, {10, 22, D, "."}, {10, 47, D, ".."},
    {11, 1, D, "░"_cp}, {11, 8, D, ".."}, {11, 10, G, "voice numbha"}, {11, 22, D, "."},
        {11, 26, D, "."}, {11, 30, D, "."}, {11, 47, D, ".."},
    {12, 3, D, ".."}, {12, 5, G, "whats yer 1stname"}, {12, 22, D, "."}, {12, 47, D, ".."},
    {13, 6, D, ".."}, {13, 8, G, "how old are ya"}, {13, 22, D, "."},
        {13, 47, D, ".."}, {13, 49, G, "fav. artists"}, {13, 61, D, "."},
    {14, 7, D, ".."}, {14, 9, G, "yer area code"}, {14, 22, D, "."},
        {14, 47, D, ".."}, {14, 49, G, "fav. groups"}, {14, 60, D, "."},
    {15, 8, D, ".."}, {15, 10, G, "inet address"}, {15, 22, D, "."},
        {15, 47, D, ".."}, {15, 49, G, "tell me why you want to join"}, {15, 77, D, "."},
    {16, 9, D, ".."}, {16, 11, G, "past affils"}, {16, 22, D, "."}, {16, 47, D, ".."},
    {17, 5, D, ".."}, {17, 7, G, "currnet affiles"}, {17, 22, D, "."}, {17, 47, D, ".."},
    {18, 6, D, ".."}, {18, 8, G, "ansi/ascii/vga"}, {18, 22, D, "."}, {18, 47, D, ".."},
    {19, 8, D, ".."}, {19, 10, G, "years drawin"}, {19, 22, D, "."}, {19, 47, D, ".."},
    {20, 8, D, ".."}, {20, 10, G, "font or pics"}, {20, 22, D, "."}, {20, 47, D, ".."},
    {21, 7, D, ".."}, {21, 9, G, "rate yer self"}, {21, 22, D, "."},
    {22, 3, D, ".."}, {22, 5, G, "longest ansi done"}, {22, 22, D, "."},
    {23, 4, D, ".."}, {23, 6, G, "you charge money"}, {23, 22, D, "?"},
});

// Rows 9-17 of the site and mod forms: the shared questions and the essay prompt.
constexpr auto sharedQuestions = std::to_array<Piece>({
    {9, 1, G, "▒"_cp}, {9, 4, D, ".."}, {9, 6, G, "whats yer handle"}, {9, 22, D, "."},
        {9, 47, D, ".."}, {9, 49, G, "tell me why you want to join"}, {9, 77, D, "."},
    {10, 8, D, ".."}, {10, 10, G, "2 letter abb"}, {10, 22, D, "."}, {10, 47, D, ".."},
    {11, 1, D, "░"_cp}, {11, 8, D, ".."}, {11, 10, G, "voice numbha"}, {11, 22, D, "."},
        {11, 26, D, "."}, {11, 30, D, "."}, {11, 47, D, ".."},
    {12, 3, D, ".."}, {12, 5, G, "whats yer 1stname"}, {12, 22, D, "."}, {12, 47, D, ".."},
    {13, 6, D, ".."}, {13, 8, G, "how old are ya"}, {13, 22, D, "."}, {13, 47, D, ".."},
    {14, 7, D, ".."}, {14, 9, G, "yer area code"}, {14, 22, D, "."}, {14, 47, D, ".."},
    {15, 8, D, ".."}, {15, 10, G, "inet address"}, {15, 22, D, "."},
    {16, 9, D, ".."}, {16, 11, G, "past affils"}, {16, 22, D, "."},
    {17, 5, D, ".."}, {17, 7, G, "currnet affiles"}, {17, 22, D, "."},
});

constexpr auto siteFrame = join(
    std::to_array<Piece>({
        {8, 1, G, "▓"_cp}, {8, 26, D, ".."}, {8, 29, G, "site application"}, {8, 46, D, ".."}, {8, 79, G, "▒"_cp},
    }),
    sharedQuestions,
    std::to_array<Piece>({
        {18, 10, D, ".."}, {18, 12, G, "board name"}, {18, 22, D, "."},
        {19, 8, D, ".."}, {19, 10, G, "board number"}, {19, 22, D, "."},
        {20, 6, D, ".."}, {20, 8, G, "board software"}, {20, 22, D, "."},
        {21, 11, D, ".."}, {21, 13, G, "board nup"}, {21, 22, D, "."},
        {22, 7, D, ".."}, {22, 9, G, "board affil's"}, {22, 22, D, "."},
    }));

constexpr auto modFrame = join(
    std::to_array<Piece>({
        {8, 1, G, "▓"_cp}, {8, 26, D, ".."}, {8, 29, G, "mod application"}, {8, 45, D, ".."}, {8, 79, G, "▒"_cp},
    }),
    sharedQuestions,
    std::to_array<Piece>({
        {18, 8, D, ".."}, {18, 10, G, "type of mods"}, {18, 22, D, "."},
        {19, 2, D, ".."}, {19, 4, G, "what soft. you mod"}, {19, 22, D, "?"},
        {20, 7, D, ".."}, {20, 9, G, "years modding"}, {20, 22, D, "."},
        {21, 4, D, ".."}, {21, 6, G, "how many a month"}, {21, 22, D, "."},
    }));
// clang-format on

// ---- the fields ----------------------------------------------------------

using M = FieldMode;
constexpr auto Text = Reader::Text;

// The first nine questions, the same on every form and in every file.
constexpr auto sharedFields = std::to_array<Field>({
    {9, 23, Text, 23, M::Any, "▒ ...... handle. "_cp, "whats yer handle"},
    {10, 23, Text, 2, M::Any, "  ......... abb. ", "2 letter abb"},  // also names the file
    {11, 23, Reader::Phone, 0, M::Any, "░  voice number. "_cp, "voice numbha"},
    {12, 23, Text, 23, M::Capitalised, "  ..... 1stname. ", "whats yer 1stname"},
    {13, 23, Text, 2, M::Digits, "  ......... age. ", "how old are ya"},
    {14, 23, Text, 3, M::Digits, "  ......... a/c. ", "yer area code"},
    {15, 23, Text, 23, M::Any, "  ........ inet. ", "inet address"},
    {16, 23, Text, 23, M::Any, "  . past affils. ", "past affils"},
    {17, 23, Text, 23, M::Any, "  . current aff. ", "currnet affiles"},
});

// The five essay lines, the last answers of every kind; only their rows differ.
constexpr std::string_view Essay = "tell me why you want to join";
consteval std::array<Field, 5> essayFrom(int firstRow) {
    return {{
        {firstRow, 49, Text, 28, M::Any, "  . essay line1. ", Essay, 1, 5},
        {firstRow + 1, 49, Text, 28, M::Any, "  . essay line2. ", Essay, 2, 5},
        {firstRow + 2, 49, Text, 28, M::Any, "  . essay line3. ", Essay, 3, 5},
        {firstRow + 3, 49, Text, 28, M::Any, "  . essay line4. ", Essay, 4, 5},
        {firstRow + 4, 49, Text, 28, M::Any, "  . essay line5. ", Essay, 5, 5},
    }};
}

constexpr auto artistFields =
    join(sharedFields,
         std::to_array<Field>({
             {18, 23, Text, 23, M::Any, "   ansi/asc/vga. ", "ansi/ascii/vga"},
             {19, 23, Text, 23, M::Any, "  ....... years. ", "years drawin"},
             {20, 23, Text, 23, M::Any, "  .... font pic. ", "font or pics"},
             {21, 23, Text, 2, M::Digits, "  ........ rate. ", "rate yer self"},
             {22, 23, Text, 23, M::Any, "  ..... longest. ", "longest ansi done"},
             {23, 23, Text, 23, M::Any, "  ...... charge? ", "you charge money"},
             {10, 49, Text, 28, M::Any, "   board ansi 1. ", "3 boards you've drawn for", 1, 3},
             {11, 49, Text, 28, M::Any, "   board ansi 2. ", "3 boards you've drawn for", 2, 3},
             {12, 49, Text, 28, M::Any, "   board ansi 3. ", "3 boards you've drawn for", 3, 3},
             {13, 62, Text, 17, M::Any, "  . fav. artist. ", "fav. artists"},
             {14, 61, Text, 19, M::Any, "  .. fav. group. ", "fav. groups"},
         }),
         essayFrom(16));

constexpr auto siteFields =
    join(sharedFields,
         std::to_array<Field>({
             {18, 23, Text, 23, M::Any, "  .. board name. ", "board name"},
             {19, 23, Text, 23, M::Any, "  .. board numb. ", "board number"},
             {20, 23, Text, 23, M::Any, "  .. board soft. ", "board software"},
             {21, 23, Text, 23, M::Any, "  ... board nup. ", "board nup"},
             {22, 23, Text, 23, M::Any, "  ....board aff. ", "board affil's"},
         }),
         essayFrom(10));

constexpr auto modFields =
    join(sharedFields,
         std::to_array<Field>({
             {18, 23, Text, 23, M::Any, "  ... what kind? ", "type of mods"},
             {19, 23, Text, 23, M::Any, "  ... what soft. ", "what soft. you mod"},
             {20, 23, Text, 23, M::Any, "  ... years mod. ", "years modding"},
             {21, 23, Text, 23, M::Any, "  .... how many. ", "how many a month"},
         }),
         essayFrom(10));

// Checked by every compiler. The static analyser would walk every path of
// these checks' loops, half a minute on functions only the compiler runs.
#ifndef __clang_analyzer__
static_assert(artistFields.size() == 25 && siteFields.size() == 19 && modFields.size() == 18);
static_assert(labelsFit(artistFields) && labelsFit(siteFields) && labelsFit(modFields),
              "every file label is 17 characters, so the answers line up");
static_assert(questionsPainted(artistFrame, artistFields) &&
                  questionsPainted(siteFrame, siteFields) && questionsPainted(modFrame, modFields),
              "every field's question is painted on its form");
#endif

constexpr FormLayout artist{ApplicationKind::Artist, "artist application...", artistFrame,
                            artistFields};
constexpr FormLayout site{ApplicationKind::Site, "site application...", siteFrame, siteFields};
constexpr FormLayout mod{ApplicationKind::Mod, "mod application...", modFrame, modFields};

}  // namespace

const FormLayout& formLayout(ApplicationKind kind) {
    switch (kind) {
        case ApplicationKind::Artist:
            return artist;
        case ApplicationKind::Site:
            return site;
        case ApplicationKind::Mod:
            break;
    }
    return mod;
}

}  // namespace vx::forms
