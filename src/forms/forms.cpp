#include "forms/forms.hpp"

#include <string>
#include <vector>

#include "forms/application_file.hpp"
#include "forms/field_editor.hpp"
#include "forms/form_tables.hpp"
#include "forms/phone_field.hpp"
#include "screens/thanks.hpp"

namespace vx::forms {

void paintForm(console::Console& console, const FormLayout& form) {
    console.clearScreen();
    paintFormHeader(console);
    for (std::size_t i = 0; i < form.frame.size(); ++i) {
        const Piece& piece = form.frame[i];
        console.setColor(piece.color);
        console.placeCursor(piece.row, piece.column);
        const bool lastOfRow = i + 1 == form.frame.size() || form.frame[i + 1].row != piece.row;
        if (lastOfRow) {
            console.writeLine(piece.text);
        } else {
            console.writeText(piece.text);
        }
    }
}

void runForm(console::Console& console, FileStore& files, const FormLayout& form) {
    paintForm(console, form);
    console.setColor(console::TextColor::White);
    std::vector<std::string> answers;
    answers.reserve(form.fields.size());
    for (const Field& field : form.fields) {
        console.placeCursor(field.row, field.column);
        console.describeField(field.question, field.line, field.lines);
        answers.push_back(field.reader == Reader::Phone
                              ? readPhoneField(console)
                              : readField(console, field.maxLength, field.mode));
    }
    writeApplicationFile(files, form.kind, answers, console.encoding());
    screens::showThanks(console);
}

void runArtistForm(console::Console& console, FileStore& files) {
    runForm(console, files, formLayout(ApplicationKind::Artist));
}
void runSiteForm(console::Console& console, FileStore& files) {
    runForm(console, files, formLayout(ApplicationKind::Site));
}
void runModForm(console::Console& console, FileStore& files) {
    runForm(console, files, formLayout(ApplicationKind::Mod));
}

}  // namespace vx::forms
