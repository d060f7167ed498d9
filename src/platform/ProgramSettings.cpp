/*
 * Keeps the program's settings in one INI-style profile file, which is loaded anew on every
 * look-up and every change, with no copy held in memory. A change checks every name and value
 * first, then creates the folder, loads the file's current bytes, edits its lines and replaces the
 * file atomically. Both reading and writing refuse files over kMaxProgramSettingsSize, so a write
 * never leaves a file that the next read would ignore. The "Folders" section keeps the last folder
 * used for each kind of dialog.
 */
#include "ProgramSettings.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ProgramDirectory.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translatable;
using text::translated;

constexpr std::string_view kTooLarge =
    translatable("The file is too large. A settings file holds at most 64 KiB.");

Error notSaved(const std::filesystem::path& file, std::string_view reason) {
    return Error{translated("Cannot save the file.") + "\n" + files::displayPath(file) + "\n" +
                 std::string(reason)};
}

}  // namespace

ProgramSettings::ProgramSettings(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path ProgramSettings::defaultFileFrom(const char* xdgConfigHome,
                                                       const char* home) {
    // The base directories ask to ignore a relative path as if the variable were unset.
    const std::filesystem::path configHome =
        xdgConfigHome && xdgConfigHome[0] == '/'
            ? std::filesystem::path(xdgConfigHome)
            : std::filesystem::path(home ? home : "") / ".config";
    // With XDG_CONFIG_HOME unset and home "/home/u", this gives
    // "/home/u/.config/ksynth/ksynth.ini"; a relative value such as "cfg" counts as unset.
    return configHome / "ksynth" / "ksynth.ini";
}

std::filesystem::path ProgramSettings::defaultFile() {
    return defaultFileFrom(std::getenv("XDG_CONFIG_HOME"), userHomeFolder());
}

std::string ProgramSettings::value(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    // Asking for one byte past the limit tells a file exactly at the limit from one over it;
    // either that or a failed read gives the fallback.
    Result<std::vector<std::uint8_t>> bytes =
        files::readBytes(m_file, 0, kMaxProgramSettingsSize + 1);
    if (!bytes || bytes->size() > kMaxProgramSettingsSize) return std::string(fallback);
    return ProfileText(std::string(bytes->begin(), bytes->end())).read(section, key, fallback);
}

Status ProgramSettings::setValue(std::string_view section, std::string_view key,
                                 std::string_view value) {
    const ProfileEntry entry{key, value};
    // A single entry goes through setValues so both share the same checks and save.
    return setValues(section, std::span(&entry, 1));
}

Status ProgramSettings::setValues(std::string_view section, std::span<const ProfileEntry> entries) {
    // Every entry is checked before any folder or file is touched, so one bad entry leaves the
    // disk as it was.
    for (const ProfileEntry& entry : entries) {
        if (auto problem = profileNameProblem(section, entry.key)) {
            return notSaved(m_file, *problem);
        }
        if (auto problem = profileValueProblem(entry.value)) return notSaved(m_file, *problem);
    }
    if (m_file.has_parent_path()) {
        if (Status made = files::ensureFolder(m_file.parent_path()); !made) return made;
    }
    // An oversized existing file is refused before loadProfileForUpdate reads it.
    if (files::isFile(m_file)) {
        Result<std::uint64_t> length = files::fileLength(m_file);
        if (!length) return length.error();
        if (*length > kMaxProgramSettingsSize) return notSaved(m_file, translated(kTooLarge));
    }
    Result<ProfileText> text = loadProfileForUpdate(m_file);
    if (!text) return text.error();
    text.value().write(section, entries);
    // A file the next look-up would not read is never written.
    if (text->bytes().size() > kMaxProgramSettingsSize) {
        return notSaved(m_file, translated(kTooLarge));
    }
    return saveProfile(*text, m_file);
}

namespace {
constexpr std::string_view kFoldersSection = "Folders";
}  // namespace

std::filesystem::path lastUsedFolder(const ProgramSettings& settings, std::string_view kind) {
    // A missing entry gives an empty path.
    return settings.value(kFoldersSection, kind, "");
}

Status keepLastUsedFolder(ProgramSettings& settings, std::string_view kind,
                          const std::filesystem::path& folder) {
    const std::string& value = folder.native();
    // An empty path or one that would not read back unchanged is skipped, and the call still
    // reports success.
    if (value.empty() || profileValueProblem(value)) return success();
    // An unchanged folder causes no rewrite of the file.
    if (settings.value(kFoldersSection, kind, "") == value) return success();
    return settings.setValue(kFoldersSection, kind, value);
}

}  // namespace ksynth
