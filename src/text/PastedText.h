#pragma once

#include <string_view>

// How a file's text reads back after a person pasted it into a chat, an issue or a mail: lines
// indented, quoted as a reply quotes them, or set in a Markdown code block. Tone and pattern
// texts taken from the clipboard are read through these, so that they read as the file would.
namespace ksynth::text {

// `line` without the blanks a pasted line may be indented with: spaces, tabs, and the no-break
// (U+00A0) and ideographic (U+3000) spaces that chat programs and Japanese input put in their
// place.
std::string_view withoutIndentation(std::string_view line);

// A pasted line without its quoting: how many '>' quote it (as a reply quotes a message, blanks
// allowed around each) and what follows them, without indentation.
struct QuotedLine {
    int depth = 0;
    std::string_view content;
};
QuotedLine quotedLine(std::string_view line);

// Whether `content` (a line without indentation and quoting) opens or closes a Markdown code
// block: it starts with ``` or ~~~.
bool isCodeFence(std::string_view content);

// Calls `visit` with each line of `text` (without its break: LF, CRLF or a lone CR) until it
// gives false.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        if (!visit(line)) return;
    }
}

}  // namespace ksynth::text
