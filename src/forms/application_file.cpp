#include "forms/application_file.hpp"

#include "console/failure.hpp"
#include "forms/form_tables.hpp"
#include "screens/form_header.hpp"

namespace vx::forms {
namespace {

using namespace console::cp437::literals;
using screens::FormHeader;

constexpr std::size_t TitleLineLength = 78;
constexpr std::size_t TitleIndent = 24;  // spaces between the "▓" and the title
constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view TitleMark = "▓"_cp;

void appendLine(std::string& out, std::string_view text, std::string_view more = {}) {
    out += text;
    out += more;
    out += LineEnd;
}

}  // namespace

std::string applicationFileName(std::string_view abbreviation, console::Encoding nameEncoding) {
    // A "/" would make the name a path to somewhere else; a NUL would cut it.
    if (abbreviation.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        throw console::RuntimeFailure("the abbreviation cannot be part of a file name");
    }
    std::string name = nameEncoding == console::Encoding::Utf8
                           ? console::cp437::toUtf8(abbreviation)
                           : std::string(abbreviation);
    return name + "-vxri.app";
}

std::string applicationFileContent(ApplicationKind kind, std::span<const std::string> answers) {
    const FormLayout& form = formLayout(kind);
    if (answers.size() != form.fields.size()) {
        throw console::RuntimeFailure("the answers do not match the application");
    }
    std::string out;
    for (std::size_t row = 0; row < 6; ++row) appendLine(out, FormHeader[row]);
    // The file's rule stops one short of the screen's, without its final "▓".
    appendLine(out, FormHeader[6].substr(0, FormHeader[6].size() - 1));

    std::string title{TitleMark};
    title.append(TitleIndent, ' ');
    title += form.fileTitle;
    title.resize(TitleLineLength, ' ');
    appendLine(out, title);

    for (std::size_t i = 0; i < answers.size(); ++i)
        appendLine(out, form.fields[i].fileLabel, answers[i]);
    return out;
}

void writeApplicationFile(FileStore& files, ApplicationKind kind,
                          std::span<const std::string> answers, console::Encoding nameEncoding) {
    const std::string content = applicationFileContent(kind, answers);
    const Replacement result =
        files.replaceFile(applicationFileName(answers[1], nameEncoding), content);
    if (!result.written) throw console::RuntimeFailure(result.reason);
}

}  // namespace vx::forms
