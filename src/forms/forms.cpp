#include "forms/forms.hpp"

#include <string>
#include <vector>

#include "forms/application_file.hpp"
#include "forms/field_editor.hpp"
#include "forms/form_tables.hpp"
#include "forms/phone_field.hpp"
#include "screens/thanks.hpp"

namespace vx::forms {

void paintForm(console::Console& console, const FormSpec& spec) {
    console.clearScreen();
    paintFormHeader(console);
    for (std::size_t i = 0; i < spec.frame.size(); ++i) {
        const Piece& piece = spec.frame[i];
        console.setColor(piece.color);
        console.placeCursor(piece.row, piece.column);
        const bool lastOfRow = i + 1 == spec.frame.size() || spec.frame[i + 1].row != piece.row;
        if (lastOfRow) {
            console.writeLine(piece.text);
        } else {
            console.writeText(piece.text);
        }
    }
}

void runForm(console::Console& console, const FormSpec& spec) {
    paintForm(console, spec);
    console.setColor(console::TextColor::White);
    std::vector<std::string> answers;
    answers.reserve(spec.fields.size());
    for (const Field& field : spec.fields) {
        console.placeCursor(field.row, field.column);
        answers.push_back(field.reader == Reader::Phone ? readPhoneField(console)
                                                        : readField(console, field.maxLength, field.mode));
    }
    writeApplicationFile(spec.kind, answers, console.encoding());
    screens::showThanks(console);
}

void runArtistForm(console::Console& console) { runForm(console, formSpec(ApplicationKind::Artist)); }
void runSiteForm(console::Console& console) { runForm(console, formSpec(ApplicationKind::Site)); }
void runModForm(console::Console& console) { runForm(console, formSpec(ApplicationKind::Mod)); }

}  // namespace vx::forms
