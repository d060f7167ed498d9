#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Result.h"

// INI-style profile files, read and written the way the program's files have always been:
// "[section]" lines, "key=value" entries, ';' or '#' comment lines, LF or CRLF line ends, bytes
// taken as they are (no code-page conversion). Section and key names match without regard to
// ASCII case; blanks (space, tab) around names and values are not part of them. When a name
// occurs twice, the first section and, inside it, the first entry count.
//
// A write edits the file's lines: the one entry changes (or is added) and every other byte stays,
// so comments, blank lines, the layout of other entries and the file's line ends survive.
namespace ksynth {

// The most bytes a value read back can have; longer stored values are cut.
inline constexpr std::size_t kProfileValueLimit = 255;

// One entry to write: a key and its value.
struct ProfileEntry {
    std::string_view key;
    std::string_view value;
};

// A profile file's bytes in memory, with the line edits a write makes. Reading and writing
// through the same text agree on every name and value.
class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string bytes) : m_bytes(std::move(bytes)) {}

    // The value of `key` in `section` as stored (whole, blanks around it removed), or nothing
    // when the section or the key is missing.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;

    // The name of the text's first section (blanks around it removed), or nothing when the text
    // has no section line.
    std::optional<std::string_view> firstSection() const;

    // find() cut to kProfileValueLimit bytes, or `defaultValue` when the entry is missing.
    std::string read(std::string_view section, std::string_view key,
                     std::string_view defaultValue) const;

    // Makes `value` the value of `key` in `section`: an existing entry's line becomes
    // "key=value" (keeping its indentation and the key's spelling); a missing key is added after
    // the section's last entry; a missing section is added at the end. A new line after a line
    // takes that line's break; others take the first break of the text (LF for a text without
    // one). The caller makes sure that the names pass profileNameProblem and the value passes
    // profileLineProblem.
    void write(std::string_view section, std::string_view key, std::string_view value);

    // Writes `entries` into `section` in one pass over the text, with the same bytes as a write
    // of each entry in order. Their keys must differ, also in ASCII case.
    void write(std::string_view section, std::span<const ProfileEntry> entries);

    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Every entry of a profile text, found in one pass over it, for reading many entries: read()
// gives what ProfileText::read gives for the same names. Keeps views into the text, which must
// outlive the index unchanged.
class ProfileIndex {
public:
    explicit ProfileIndex(const ProfileText& text);

    // As ProfileText::read.
    std::string read(std::string_view section, std::string_view key,
                     std::string_view defaultValue) const;

    // Whether the text has a section line of the name `section`, with entries or without.
    bool hasSection(std::string_view section) const;

private:
    // The values of the first section of each name, first entry of each key, by the ASCII
    // lower-case section name and key.
    std::map<std::pair<std::string, std::string>, std::string_view> m_values;
    std::set<std::string> m_sections;  // every section's name, in ASCII lower case
};

// Why `value` cannot be stored as a profile value that reads back unchanged, as a sentence for
// the user; nothing when it can. Refused: a line break (it would end the entry and could add or
// change other entries and sections), NUL (other programs reading the file stop there), blanks
// at either end (not part of a value), more than kProfileValueLimit bytes (cut on reading).
std::optional<std::string> profileValueProblem(std::string_view value);

// Why `value` cannot be carried by one profile line at all, as a sentence for the user; nothing
// when it can. Refused: a line break (it would end the entry and could add or change other
// entries and sections) and NUL (other programs reading the file stop there). Blanks around
// the value and more than kProfileValueLimit bytes are stored as they are: a reader then trims
// the blanks and cuts the value.
std::optional<std::string> profileLineProblem(std::string_view value);

// Why `section` and `key` cannot name an entry that reads back as written (empty, blanks at
// either end, a line break or NUL, ']' in a section, '=' in a key, a key starting with '[', ';'
// or '#'); nothing when they can.
std::optional<std::string> profileNameProblem(std::string_view section, std::string_view key);

// The profile file at `path` to be edited: its bytes, or an empty text when no file exists
// there. An existing file that cannot be read (or a folder by that name) is an Error, so that a
// write never replaces content it could not see.
Result<ProfileText> loadProfileForUpdate(const std::filesystem::path& path);

// Replaces the file at `path` with `text` atomically; on failure the old file stays whole.
Status saveProfile(const ProfileText& text, const std::filesystem::path& path);

// GetPrivateProfileString as the program uses it: the value of `key` in `section` of the file at
// `path`, cut to kProfileValueLimit bytes; `defaultValue` when the file, the section or the key
// is missing or the file cannot be read.
std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::filesystem::path& path);

// WritePrivateProfileString as the program uses it: sets `key` in `section` of the file at
// `path` to `value` (see ProfileText::write), creating the file when it is missing, and
// replaces the file atomically. Refuses names and values that would not read back as written.
// On any failure the file is left byte for byte as it was.
Status writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                          const std::filesystem::path& path);

}  // namespace ksynth
