// The three forms as data: what each paints below the header and which fields
// it reads. One table per kind drives both the screen and the file, so a
// field and its file label cannot drift apart.
#pragma once

#include <span>
#include <string_view>

#include "console/console.hpp"
#include "console/screen.hpp"
#include "forms/application_file.hpp"
#include "forms/field_editor.hpp"

namespace vx::forms {

// One run of text at a fixed place, in one colour (the background stays black).
struct Piece {
    int row = 0;
    int column = 0;
    console::TextColor color = console::TextColor::LightGrey;
    std::string_view text;  // CP437
};

enum class Reader { Text, Phone };

struct Field {
    int row = 0;
    int column = 0;
    Reader reader = Reader::Text;
    int maxLength = 0;  // unused by the phone reader, which has its own format
    FieldMode mode = FieldMode::Any;
    std::string_view fileLabel;  // CP437, 17 characters with the trailing space
    std::string_view question;   // the frame's words for it, as they are painted
    int line = 1;                // of `lines`, where one question takes several fields
    int lines = 1;
};

struct FormLayout {
    ApplicationKind kind = ApplicationKind::Artist;
    std::string_view fileTitle;     // the file's title line before its padding
    std::span<const Piece> frame;   // rows 8 on, top to bottom, left to right
    std::span<const Field> fields;  // in input order, which is the file's order
};

const FormLayout& formLayout(ApplicationKind kind);

// Clears the screen and paints the header and the form's frame.
void paintForm(console::Console& console, const FormLayout& form);

// The whole form: the painting, every field in order, the file, the thanks.
[[noreturn]] void runForm(console::Console& console, FileStore& files, const FormLayout& form);

}  // namespace vx::forms
