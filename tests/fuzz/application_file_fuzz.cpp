// Any answers of any kind: the file's bytes are the eight header lines and one
// labelled line per answer, each ended by CR LF and nothing else; the wrong
// number of answers is refused; the name is the abbreviation and the suffix,
// and never leaves the current directory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "forms/application_file.hpp"
#include "forms/form_tables.hpp"
#include "fuzz_console.hpp"
#include "screens/form_header.hpp"

namespace {

using vx::console::Encoding;
using vx::forms::ApplicationKind;
using vx::fuzz::require;

constexpr std::size_t HeaderLines = 8;
constexpr std::size_t LabelLength = 17;
constexpr std::size_t TitleLength = 78;

// Splits at CR LF; a CR or LF anywhere else breaks the structure.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    require(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n",
            "the file does not end with CR LF");
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        require(end != std::string_view::npos, "a line without CR LF");
        const std::string_view line = bytes.substr(0, end);
        require(line.find_first_of("\r\n") == std::string_view::npos, "a lone CR or LF");
        for (const char ch : line)
            require(static_cast<unsigned char>(ch) >= 32, "a control byte in a line");
        lines.push_back(line);
        bytes.remove_prefix(end + 2);
    }
    return lines;
}

void checkContent(ApplicationKind kind, const std::vector<std::string>& answers,
                  const std::string& bytes) {
    const auto& fields = vx::forms::formLayout(kind).fields;
    const auto lines = splitLines(bytes);
    require(lines.size() == HeaderLines + answers.size(), "the file has the wrong number of lines");
    for (std::size_t i = 0; i < 6; ++i)
        require(lines[i] == vx::screens::FormHeader[i], "a header line differs");
    const std::string_view rule = vx::screens::FormHeader[6];
    require(lines[6] == rule.substr(0, rule.size() - 1), "the rule is not the header's, one short");
    require(lines[7].size() == TitleLength && static_cast<unsigned char>(lines[7][0]) == 0xB2,
            "the title line is not 78 characters opened by the mark");
    std::size_t expectedSize = 0;
    for (std::size_t i = 0; i < HeaderLines; ++i) expectedSize += lines[i].size() + 2;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::string_view label = fields[i].fileLabel;
        require(label.size() == LabelLength, "a label is not 17 characters");
        require(lines[HeaderLines + i] == std::string(label) + answers[i],
                "a body line is not its label and answer");
        expectedSize += label.size() + answers[i].size() + 2;
    }
    require(bytes.size() == expectedSize, "the file holds more than its lines");
}

void checkName(std::string_view abbreviation, Encoding encoding) {
    const bool leaves =
        abbreviation.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
    std::string name;
    try {
        name = vx::forms::applicationFileName(abbreviation, encoding);
    } catch (const vx::console::RuntimeFailure&) {
        require(leaves, "a harmless abbreviation was refused");
        return;
    }
    require(!leaves, "an abbreviation that leaves the directory was taken");
    const std::string spelled = encoding == Encoding::Utf8
                                    ? vx::console::cp437::toUtf8(abbreviation)
                                    : std::string(abbreviation);
    require(name == spelled + "-vxri.app", "the name is not the abbreviation and the suffix");
    require(name.find_first_of(std::string_view("/\0", 2)) == std::string::npos,
            "the name leaves the directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto kind = static_cast<ApplicationKind>(data[0] % 3);
    const std::size_t expected = vx::forms::formLayout(kind).fields.size();
    // Now and then a wrong number of answers; otherwise the kind's own.
    const std::size_t count =
        (data[1] & 0x0F) == 0 ? static_cast<std::size_t>(data[1] >> 4) * 2 : expected;
    const Encoding encoding = (data[1] & 0x10) != 0 ? Encoding::Utf8 : Encoding::Cp437;

    // Each answer: a length byte, then that many characters, mapped onto the
    // code page's 32 to 255 as the field readers return them.
    std::vector<std::string> answers(count);
    std::size_t at = 2;
    for (auto& answer : answers) {
        if (at >= size) break;
        const std::size_t length = data[at++] % 40;
        for (std::size_t i = 0; i < length && at < size; ++i)
            answer += static_cast<char>(32 + data[at++] % 224);
    }

    std::string bytes;
    try {
        bytes = vx::forms::applicationFileContent(kind, answers);
    } catch (const vx::console::RuntimeFailure&) {
        require(count != expected, "the kind's own number of answers was refused");
        return 0;
    }
    require(count == expected, "a wrong number of answers was taken");
    checkContent(kind, answers, bytes);
    // The abbreviation as it would come from its field, and as raw bytes.
    checkName(answers[1], encoding);
    checkName(vx::fuzz::asText(data + 2, std::min<std::size_t>(size - 2, 3)), encoding);
    return 0;
}
