#include "Profile.h"

#include <cstdint>
#include <set>
#include <span>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translated;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Where the first line break at or after `from` starts, or the text's size. A plain loop:
// find_first_of looks each byte up in the set of breaks, several times slower on long texts.
std::size_t nextLineBreak(std::string_view text, std::size_t from) {
    // Most bytes lie above '\r' and take one comparison.
    while (from < text.size() &&
           (static_cast<unsigned char>(text[from]) > '\r' || !isLineBreak(text[from]))) {
        ++from;
    }
    return from;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowerCase(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = asciiLower(c);
    return lower;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// Offsets of one line in the text. A line ends at LF, CRLF or a lone CR.
struct Line {
    std::size_t begin;  // first byte of the content
    std::size_t end;    // one past the content: where the line break starts
    std::size_t next;   // first byte of the following line
};

Line lineAt(std::string_view text, std::size_t start) {
    Line line{start, 0, 0};
    // A UTF-8 signature at the very start belongs to no line.
    if (start == 0 && text.starts_with(kByteOrderMark)) line.begin = kByteOrderMark.size();
    line.end = nextLineBreak(text, line.begin);
    line.next = line.end;
    if (line.next < text.size()) {
        bool crlf =
            text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n';
        line.next += crlf ? 2 : 1;
    }
    return line;
}

enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;  // blank lines, comments and lines without '=' are Other
    std::string_view name;            // the section's name or the entry's key
    std::string_view value;           // the entry's value
    std::size_t keyEnd = 0;           // offset in the text one past the key
};

// Whether `line` may be a section line: its first byte after blanks is '['. Cheaper than
// parse() for the many lines a search passes over.
bool mayOpenSection(std::string_view text, const Line& line) {
    std::size_t at = line.begin;
    while (at < line.end && isBlank(text[at])) ++at;
    return at < line.end && text[at] == '[';
}

ParsedLine parse(std::string_view text, const Line& line) {
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    std::size_t start = 0;
    while (start < content.size() && isBlank(content[start])) ++start;
    content.remove_prefix(start);
    ParsedLine parsed;
    if (content.empty() || content.front() == ';' || content.front() == '#') return parsed;
    if (content.front() == '[') {
        std::size_t close = content.find(']');
        if (close == std::string_view::npos) return parsed;
        parsed.kind = LineKind::Section;
        parsed.name = trimmed(content.substr(1, close - 1));
        return parsed;
    }
    std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return parsed;
    std::string_view key = trimmed(content.substr(0, equals));
    if (key.empty()) return parsed;
    parsed.kind = LineKind::Entry;
    parsed.name = key;
    parsed.value = trimmed(content.substr(equals + 1));
    parsed.keyEnd = static_cast<std::size_t>(key.data() + key.size() - text.data());
    return parsed;
}

// The line break the text already uses, so that added lines match the rest of the file.
std::string_view lineBreakOf(std::string_view text) {
    const std::size_t at = nextLineBreak(text, 0);
    if (at == text.size() || text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

Error saveError(const std::filesystem::path& path, std::string_view reason) {
    return Error{translated("Cannot save the file.") + "\n" + files::displayPath(path) + "\n" +
                 std::string(reason)};
}

std::optional<std::string> nameProblem(std::string_view name) {
    if (name.empty()) return translated("A name is empty.");
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return translated("A name holds a line break or a NUL character.");
    }
    if (isBlank(name.front()) || isBlank(name.back())) {
        return translated("A name begins or ends with a blank.");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> ProfileText::find(std::string_view section,
                                                  std::string_view key) const {
    const std::string_view text = m_bytes;
    bool inSection = false;
    for (std::size_t start = 0; start < text.size();) {
        Line line = lineAt(text, start);
        start = line.next;
        // Outside the section only section lines matter.
        if (!inSection && !mayOpenSection(text, line)) continue;
        ParsedLine parsed = parse(text, line);
        if (parsed.kind == LineKind::Section) {
            // Only the first section of that name counts.
            if (inSection) return std::nullopt;
            inSection = sameName(parsed.name, section);
        } else if (parsed.kind == LineKind::Entry && inSection && sameName(parsed.name, key)) {
            return parsed.value;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> ProfileText::firstSection() const {
    const std::string_view text = m_bytes;
    for (std::size_t start = 0; start < text.size();) {
        Line line = lineAt(text, start);
        start = line.next;
        ParsedLine parsed = parse(text, line);
        if (parsed.kind == LineKind::Section) return parsed.name;
    }
    return std::nullopt;
}

std::string ProfileText::read(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    std::optional<std::string_view> value = find(section, key);
    if (!value) return std::string(defaultValue);
    return std::string(value->substr(0, kProfileValueLimit));
}

void ProfileText::write(std::string_view section, std::string_view key, std::string_view value) {
    const ProfileEntry entry{key, value};
    write(section, std::span(&entry, 1));
}

void ProfileText::write(std::string_view section, std::span<const ProfileEntry> entries) {
    const std::string_view text = m_bytes;
    const std::string_view lineBreak = lineBreakOf(text);
    // The existing lines of the entries, by offsets: the part after the key is replaced.
    struct Replacement {
        std::size_t begin;
        std::size_t end;
        std::size_t entry;
    };
    std::vector<Replacement> replacements;
    std::vector<bool> found(entries.size(), false);
    bool inSection = false;
    std::optional<Line> anchor;  // the line missing keys go after: the section's last entry
    for (std::size_t start = 0; start < text.size();) {
        Line line = lineAt(text, start);
        start = line.next;
        if (!inSection && !mayOpenSection(text, line)) continue;
        ParsedLine parsed = parse(text, line);
        if (parsed.kind == LineKind::Section) {
            if (inSection) break;
            if (!anchor && sameName(parsed.name, section)) {
                inSection = true;
                anchor = line;
            }
        } else if (parsed.kind == LineKind::Entry && inSection) {
            // Only the first entry of a key is its line.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (!found[i] && sameName(parsed.name, entries[i].key)) {
                    found[i] = true;
                    replacements.push_back({parsed.keyEnd, line.end, i});
                    break;
                }
            }
            anchor = line;
        }
    }

    // The missing keys, in order, as one block: each added after the one before, as separate
    // writes would add them. A new line after a line takes that line's break, so that a lone CR
    // never meets a following LF and becomes one CRLF break with it.
    const std::string_view newBreak = anchor && anchor->next != anchor->end
                                          ? text.substr(anchor->end, anchor->next - anchor->end)
                                          : lineBreak;
    std::string added;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (found[i]) continue;
        const std::string line = std::string(entries[i].key) + "=" + std::string(entries[i].value);
        // After a last line without a line break of its own, each new line brings one.
        if (anchor && anchor->next == anchor->end) {
            added += std::string(newBreak) + line;
        } else {
            added += line + std::string(newBreak);
        }
    }
    std::string edited = m_bytes;
    if (!added.empty()) {
        if (anchor) {
            edited.insert(anchor->next == anchor->end ? anchor->end : anchor->next, added);
        } else {
            if (!edited.empty() && !isLineBreak(edited.back())) edited += lineBreak;
            edited += "[" + std::string(section) + "]" + std::string(lineBreak) + added;
        }
    }
    // From the last line to the first, so that the offsets before each edit still hold; the
    // block of added lines lies after every replaced part.
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend();
         ++replacement) {
        edited.replace(replacement->begin, replacement->end - replacement->begin,
                       "=" + std::string(entries[replacement->entry].value));
    }
    m_bytes = std::move(edited);
}

ProfileIndex::ProfileIndex(const ProfileText& profile) {
    const std::string_view text = profile.bytes();
    std::string section;
    // Entries count only in the first section of a name, as find() looks no further.
    bool counts = false;
    for (std::size_t start = 0; start < text.size();) {
        Line line = lineAt(text, start);
        start = line.next;
        ParsedLine parsed = parse(text, line);
        if (parsed.kind == LineKind::Section) {
            section = asciiLowerCase(parsed.name);
            counts = m_sections.insert(section).second;
        } else if (parsed.kind == LineKind::Entry && counts) {
            m_values.try_emplace({section, asciiLowerCase(parsed.name)}, parsed.value);
        }
    }
}

std::string ProfileIndex::read(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    const auto found = m_values.find({asciiLowerCase(section), asciiLowerCase(key)});
    if (found == m_values.end()) return std::string(defaultValue);
    return std::string(found->second.substr(0, kProfileValueLimit));
}

bool ProfileIndex::hasSection(std::string_view section) const {
    return m_sections.contains(asciiLowerCase(section));
}

std::optional<std::string> profileLineProblem(std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return translated("It holds a line break.");
    }
    if (value.find('\0') != std::string_view::npos) return translated("It holds a NUL character.");
    return std::nullopt;
}

std::optional<std::string> profileValueProblem(std::string_view value) {
    if (auto problem = profileLineProblem(value)) return problem;
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back()))) {
        return translated("It begins or ends with a blank.");
    }
    if (value.size() > kProfileValueLimit) return translated("It is longer than 255 bytes.");
    return std::nullopt;
}

std::optional<std::string> profileNameProblem(std::string_view section, std::string_view key) {
    if (auto problem = nameProblem(section)) return problem;
    if (auto problem = nameProblem(key)) return problem;
    if (section.find(']') != std::string_view::npos) {
        return translated("The section's name holds a ].");
    }
    if (key.find('=') != std::string_view::npos) return translated("The key holds an =.");
    if (key.front() == '[' || key.front() == ';' || key.front() == '#') {
        return translated("The key begins with one of [ ; #.");
    }
    return std::nullopt;
}

Result<ProfileText> loadProfileForUpdate(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found) return ProfileText{};
    if (type == std::filesystem::file_type::directory) {
        return saveError(path, translated("A folder of the same name exists."));
    }
    auto bytes = files::readWholeFile(path);
    if (!bytes) return bytes.error();
    return ProfileText(std::string(bytes->begin(), bytes->end()));
}

Status saveProfile(const ProfileText& text, const std::filesystem::path& path) {
    const std::string& bytes = text.bytes();
    return files::writeFileAtomically(
        path, {std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())});
}

std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::filesystem::path& path) {
    auto bytes = files::readWholeFile(path);
    if (!bytes) return std::string(defaultValue);
    return ProfileText(std::string(bytes->begin(), bytes->end())).read(section, key, defaultValue);
}

Status writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                          const std::filesystem::path& path) {
    if (auto problem = profileNameProblem(section, key)) return saveError(path, *problem);
    if (auto problem = profileValueProblem(value)) return saveError(path, *problem);
    auto text = loadProfileForUpdate(path);
    if (!text) return text.error();
    text.value().write(section, key, value);
    return saveProfile(*text, path);
}

}  // namespace ksynth
