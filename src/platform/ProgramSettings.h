#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/Profile.h"
#include "platform/Result.h"

// The program's own settings, kept across starts in one INI file of the user's
// (~/.config/ksynth/ksynth.ini): preferences such as the synthesizer's locks, never the tone.
// The file is read afresh at every look-up and edited line by line at every change, so other
// entries, comments and the file's line ends stay as they are, and two windows never overwrite
// each other's entries with stale ones.
namespace ksynth {

// A settings file holds a few dozen short lines; a longer one is not read as one.
inline constexpr std::size_t kMaxProgramSettingsSize = 64 * 1024;

class ProgramSettings {
public:
    // Settings kept in `file`, which need not exist yet.
    explicit ProgramSettings(std::filesystem::path file);

    // The user's settings file: $XDG_CONFIG_HOME/ksynth/ksynth.ini when that variable holds an
    // absolute path, else ~/.config/ksynth/ksynth.ini ($HOME, or the user's home folder from
    // the password database when $HOME is unset or empty).
    static std::filesystem::path defaultFile();

    // defaultFile for these values of $XDG_CONFIG_HOME and $HOME (either may be null).
    static std::filesystem::path defaultFileFrom(const char* xdgConfigHome, const char* home);

    const std::filesystem::path& file() const { return m_file; }

    // The value of `key` in `section` (names in any ASCII case, blanks around the value
    // dropped, at most kProfileValueLimit bytes), or `fallback` when it is missing. A missing
    // file, one that cannot be read and one longer than kMaxProgramSettingsSize read as empty,
    // so that the program starts whatever is there.
    std::string value(std::string_view section, std::string_view key,
                      std::string_view fallback) const;

    // Makes `value` the value of `key` in `section` (ProfileText::write: every other line stays
    // byte for byte), creating the file and its folder when they are missing, and replaces the
    // file atomically. Refuses, with the file as it was: names and values that would not read
    // back as written, a file that cannot be read or is longer than kMaxProgramSettingsSize
    // (its content is not lost to a write that could not see it), and every failure to write.
    Status setValue(std::string_view section, std::string_view key, std::string_view value);

    // As setValue for several entries of one section, in one replacement of the file. Their keys
    // must differ, also in ASCII case.
    Status setValues(std::string_view section, std::span<const ProfileEntry> entries);

private:
    std::filesystem::path m_file;
};

// The kinds of the user's files whose dialogs remember their folder.
inline constexpr std::string_view kSequenceFilesFolder = "SequenceFiles";
inline constexpr std::string_view kToneFilesFolder = "ToneFiles";

// The folder in which the user last chose a file of `kind` (kSequenceFilesFolder,
// kToneFilesFolder), as kept in the settings; empty when none is kept.
std::filesystem::path lastUsedFolder(const ProgramSettings& settings, std::string_view kind);

// Keeps `folder` as the last one used for files of `kind`. A folder that no entry can hold as it
// is (a line break, blanks at an end, more than kProfileValueLimit bytes) is not kept, which is
// no error: the dialog then starts where it would without it.
Status keepLastUsedFolder(ProgramSettings& settings, std::string_view kind,
                          const std::filesystem::path& folder);

}  // namespace ksynth
