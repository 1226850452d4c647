#include "platform/windows/closing_line.hpp"

#include <cwctype>

#include "console/screen.hpp"

namespace vx::windows {
namespace {

constexpr std::size_t Columns = console::Screen::Columns;

std::wstring folded(std::wstring_view path) {
    std::wstring out;
    for (const wchar_t c : path) {
        out += c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    while (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
}

// Greedy at the spaces; a word wider than a row (a long path) is cut.
std::vector<std::wstring> wrapped(std::wstring_view text) {
    std::vector<std::wstring> lines{std::wstring()};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(L' ', at);
        std::wstring_view word = text.substr(
            at, space == std::wstring_view::npos ? std::wstring_view::npos : space - at);
        at = space == std::wstring_view::npos ? text.size() : space + 1;
        while (!word.empty()) {
            std::wstring& line = lines.back();
            const std::size_t gap = line.empty() ? 0 : 1;
            if (line.size() + gap + word.size() <= Columns) {
                if (gap != 0) line += L' ';
                line += word;
                word = {};
            } else if (line.empty()) {
                line = word.substr(0, Columns);
                word.remove_prefix(Columns);
                lines.emplace_back();
            } else {
                lines.emplace_back();
            }
        }
    }
    if (lines.back().empty() && lines.size() > 1) lines.pop_back();
    return lines;
}

}  // namespace

bool consoleClosesWithProgram(const ClosingFacts& facts) {
    return facts.consoleProcesses == 1 && facts.windowShown;
}

bool isInsideFolder(std::wstring_view folder, std::wstring_view parent) {
    const std::wstring f = folded(folder);
    const std::wstring p = folded(parent);
    if (p.empty() || f.size() < p.size() || f.compare(0, p.size(), p) != 0) return false;
    return f.size() == p.size() || f[p.size()] == L'\\';
}

std::vector<std::wstring> closingLines(const ClosingFacts& facts) {
    if (!consoleClosesWithProgram(facts)) return {};
    const bool temporary = isInsideFolder(facts.folder, facts.tempFolder);
    std::wstring text = L"press a key to close";
    if (facts.fileWritten) {
        text += L": " + *facts.fileWritten + L" is in " +
                (temporary ? L"a temporary folder (the zip was not unpacked): " : L"") +
                facts.folder;
    } else if (temporary) {
        text += L" (a temporary folder, the zip was not unpacked: " + facts.folder + L")";
    }
    return wrapped(text);
}

}  // namespace vx::windows
