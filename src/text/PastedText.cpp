/*
 * Reads a pasted line past its indentation and reply quoting, and spots Markdown fences. Every
 * result is a slice of the caller's text, so it is valid only while that text lives.
 */
#include "PastedText.h"

#include <array>

namespace ksynth::text {
namespace {

// The byte length of the indentation character at the start of `line`, 0 when there is none.
std::size_t indentationAt(std::string_view line) {
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) return 1;
    constexpr std::array<std::string_view, 2> kWideSpaces = {"\xC2\xA0", "\xE3\x80\x80"};
    for (std::string_view space : kWideSpaces) {
        if (line.starts_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string_view withoutIndentation(std::string_view line) {
    while (std::size_t blank = indentationAt(line)) line.remove_prefix(blank);
    return line;
}

QuotedLine quotedLine(std::string_view line) {
    QuotedLine result{0, withoutIndentation(line)};
    while (result.content.starts_with('>')) {
        ++result.depth;
        // Indentation is dropped after each '>', so "> > text" gives depth 2 and the content
        // "text".
        result.content = withoutIndentation(result.content.substr(1));
    }
    return result;
}

bool isCodeFence(std::string_view content) {
    // Only the start is checked, so a fence with an info string such as ```cpp counts too.
    return content.starts_with("```") || content.starts_with("~~~");
}

}  // namespace ksynth::text
