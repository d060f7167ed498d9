#include "ToneFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "text/NumberText.h"
#include "text/PastedText.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translated;

constexpr std::string_view kVersionKey = "version";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A text entry, with the caption of the box that holds it in the window.
struct TextEntry {
    std::string_view key;
    std::string ToneSettings::*field;
    std::string_view caption;
};

const std::array<TextEntry, 4> kTextEntries = {{
    {"BaseFreq", &ToneSettings::BaseFreq, "fBase OSC"},
    {"VfoFreq", &ToneSettings::VfoFreq, "f LFO1"},
    {"VcoFreq", &ToneSettings::VcoFreq, "f LFO2"},
    {"Volume", &ToneSettings::Volume, "Vol"},
}};

// A bar or list entry with the range of its control.
struct NumberEntry {
    std::string_view key;
    int ToneSettings::*field;
    int minimum, maximum;
};

const std::array<NumberEntry, 6> kNumberEntries = {{
    {"VfoDepth", &ToneSettings::VfoDepth, 0, 100},
    {"VfoPhase", &ToneSettings::VfoPhase, 0, 7},
    {"VcoDepth", &ToneSettings::VcoDepth, 0, 100},
    {"Attack", &ToneSettings::Attack, 1, 1000},
    {"Hold", &ToneSettings::Hold, 1, 4000},
    {"Release", &ToneSettings::Release, 1, 2000},
}};

// An entry of the extension with its range.
struct ExtensionEntry {
    std::string_view key;
    int ToneExtension::*field;
    int minimum, maximum;
};

const std::array<ExtensionEntry, 9> kExtensionEntries = {{
    {"Duty", &ToneExtension::Duty, kLowestDuty, kHighestDuty},
    {"SweepFreq", &ToneExtension::SweepFreq, 0, kHighestExtensionFrequency},
    {"JumpTime", &ToneExtension::JumpTime, 0, kHighestExtensionTime},
    {"JumpSemitones", &ToneExtension::JumpSemitones, -kHighestJumpSemitones, kHighestJumpSemitones},
    {"RepeatTime", &ToneExtension::RepeatTime, 0, kHighestExtensionTime},
    {"LowPassFreq", &ToneExtension::LowPassFreq, 0, kHighestExtensionFrequency},
    {"LowPassResonance", &ToneExtension::LowPassResonance, 0, kHighestResonance},
    {"LowPassSweepFreq", &ToneExtension::LowPassSweepFreq, 0, kHighestExtensionFrequency},
    {"HighPassFreq", &ToneExtension::HighPassFreq, 0, kHighestExtensionFrequency},
}};

constexpr std::string_view kShapeKey = "Shape";

// leadingNumber never gives NaN, and clamping before the cast keeps infinities in range.
int roundedAndClamped(std::string_view text, int minimum, int maximum) {
    const double value = text::roundHalfEven(text::leadingNumber(text));
    return static_cast<int>(
        std::clamp(value, static_cast<double>(minimum), static_cast<double>(maximum)));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The name of the section that `content` (a line without its indentation) opens, if it does:
// as the profile reader takes section lines, '[' up to the first ']', blanks around the name
// dropped.
std::optional<std::string_view> sectionName(std::string_view content) {
    if (!content.starts_with('[')) return std::nullopt;
    const std::size_t close = content.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = content.substr(1, close - 1);
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    return name;
}

bool isToneSectionName(std::string_view name) {
    return name.size() == kToneSection.size() &&
           std::equal(name.begin(), name.end(), kToneSection.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool isToneText(const ProfileText& text) {
    const std::optional<std::string_view> first = text.firstSection();
    return first && isToneSectionName(*first);
}

Error notAToneFile(const std::filesystem::path& path, std::string_view reason) {
    return Error{translated("This is not a tone file.") + "\n" + files::displayPath(path) + "\n" +
                 std::string(reason)};
}

// The existing tone file a save edits, or nothing when a new tone file takes the place of
// whatever is at `path`.
Result<std::optional<ProfileText>> toneTextForUpdate(const std::filesystem::path& path) {
    if (!files::isFile(path)) {
        Result<ProfileText> missing = loadProfileForUpdate(path);
        if (!missing) return missing.error();
        return std::optional<ProfileText>{};
    }
    Result<std::uint64_t> length = files::fileLength(path);
    if (!length) return length.error();
    // Too large to be a tone file: the user agreed to replace it.
    if (*length > kMaxToneFileSize) return std::optional<ProfileText>{};
    Result<ProfileText> existing = loadProfileForUpdate(path);
    if (!existing) return existing.error();
    if (!isToneText(*existing)) return std::optional<ProfileText>{};
    return std::optional<ProfileText>{std::move(existing).value()};
}

}  // namespace

ToneParameters toneParameters(const ToneSettings& settings) {
    ToneParameters parameters;
    parameters.SampleRate = settings.SampleRate;
    parameters.BaseFreq = text::leadingNumber(settings.BaseFreq);
    parameters.VfoFreq = text::leadingNumber(settings.VfoFreq);
    parameters.VfoDepth = static_cast<std::int16_t>(settings.VfoDepth);
    parameters.VfoPhase = settings.VfoPhase;
    parameters.VcoFreq = text::leadingNumber(settings.VcoFreq);
    parameters.VcoDepth = static_cast<std::int16_t>(settings.VcoDepth);
    parameters.Attack = static_cast<std::int16_t>(settings.Attack);
    parameters.Hold = static_cast<std::int16_t>(settings.Hold);
    parameters.Release = static_cast<std::int16_t>(settings.Release);
    parameters.Volume = text::leadingNumber(settings.Volume);
    parameters.Harmonics = settings.Harmonics;
    parameters.Extension = settings.Extension;
    return parameters;
}

std::optional<ToneSettings> parseToneSettings(std::string_view bytes) {
    const ProfileText file{std::string(bytes)};
    if (!isToneText(file)) return std::nullopt;
    ToneSettings settings;
    if (auto rate = file.find(kToneSection, "SampleRate")) {
        const double number = text::roundHalfEven(text::leadingNumber(*rate));
        for (std::int32_t offered : kToneSampleRates) {
            if (number == offered) settings.SampleRate = offered;
        }
    }
    for (const TextEntry& entry : kTextEntries) {
        if (auto value = file.find(kToneSection, entry.key)) settings.*entry.field = *value;
    }
    if (auto value = file.find(kToneSection, "Harmonics")) {
        settings.Harmonics = roundedAndClamped(*value, 0, 1) == 1;
    }
    for (const NumberEntry& entry : kNumberEntries) {
        if (auto value = file.find(kToneSection, entry.key)) {
            settings.*entry.field = roundedAndClamped(*value, entry.minimum, entry.maximum);
        }
    }
    if (auto value = file.find(kToneSection, kShapeKey)) {
        settings.Extension.Shape =
            static_cast<WaveShape>(roundedAndClamped(*value, 0, kWaveShapeCount - 1));
    }
    for (const ExtensionEntry& entry : kExtensionEntries) {
        if (auto value = file.find(kToneSection, entry.key)) {
            settings.Extension.*entry.field =
                roundedAndClamped(*value, entry.minimum, entry.maximum);
        }
    }
    return settings;
}

std::optional<ToneSettings> findToneSettings(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // The section's lines as a tone file holds them, without what the pasting added, for
    // parseToneSettings to read.
    std::optional<std::string> section;
    int depth = 0;        // the '>' before the section's header
    bool fenced = false;  // inside a code block
    bool sectionFenced = false;
    text::forEachLine(text, [&](std::string_view line) {
        const text::QuotedLine quote = text::quotedLine(line);
        if (!section) {
            if (text::isCodeFence(quote.content)) fenced = !fenced;
            const std::optional<std::string_view> name = sectionName(quote.content);
            if (name && isToneSectionName(*name)) {
                section = "[" + std::string(kToneSection) + "]\n";
                depth = quote.depth;
                sectionFenced = fenced;
            }
            return true;
        }
        // Unquoted, a line that starts with '>' is read as the file reader reads it.
        if (depth > 0 && quote.depth != depth) return false;
        if (sectionFenced && text::isCodeFence(quote.content)) return false;
        const std::string_view content = depth > 0 ? quote.content : text::withoutIndentation(line);
        if (sectionName(content)) return false;
        *section += content;
        *section += '\n';
        return true;
    });
    if (!section) return std::nullopt;
    return parseToneSettings(*section);
}

void writeToneSettings(ProfileText& file, const ToneSettings& settings) {
    auto write = [&file](std::string_view key, const std::string& value) {
        file.write(kToneSection, key, value);
    };
    write(kVersionKey, std::string(kToneVersion));
    write("SampleRate", std::to_string(settings.SampleRate));
    write("BaseFreq", settings.BaseFreq);
    write("Harmonics", settings.Harmonics ? "1" : "0");
    write("VfoFreq", settings.VfoFreq);
    write("VfoDepth", std::to_string(settings.VfoDepth));
    write("VfoPhase", std::to_string(settings.VfoPhase));
    write("VcoFreq", settings.VcoFreq);
    write("VcoDepth", std::to_string(settings.VcoDepth));
    write("Attack", std::to_string(settings.Attack));
    write("Hold", std::to_string(settings.Hold));
    write("Release", std::to_string(settings.Release));
    write("Volume", settings.Volume);
    // A tone without the extension keeps the bytes it had before the extension existed; an
    // entry the file has is set all the same, so that a value put back to its start is saved.
    const ToneExtension& extension = settings.Extension;
    const bool all = extension != ToneExtension{};
    auto writeExtension = [&](std::string_view key, int value) {
        if (all || file.find(kToneSection, key)) write(key, std::to_string(value));
    };
    writeExtension(kShapeKey, static_cast<int>(extension.Shape));
    for (const ExtensionEntry& entry : kExtensionEntries) {
        writeExtension(entry.key, extension.*entry.field);
    }
}

Result<ToneSettings> readToneFile(const std::filesystem::path& path) {
    // A link that loops is not missing: the reader names it.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        return Error{translated("The tone file does not exist.") + "\n" + files::displayPath(path)};
    }
    // One byte past the limit tells a file that is too long.
    Result<std::vector<std::uint8_t>> bytes = files::readBytes(path, 0, kMaxToneFileSize + 1);
    if (!bytes) return bytes.error();
    return toneSettingsFrom(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
}

Result<ToneSettings> toneSettingsFrom(std::string_view bytes, const std::filesystem::path& name) {
    if (bytes.size() > kMaxToneFileSize) {
        return notAToneFile(name, translated("The file is too large."));
    }
    std::optional<ToneSettings> settings = parseToneSettings(bytes);
    if (!settings) {
        return notAToneFile(name, translated("The first section is not [%1].", kToneSection));
    }
    return *settings;
}

std::optional<ToneTextProblem> toneTextProblem(const ToneSettings& settings) {
    for (const TextEntry& entry : kTextEntries) {
        if (std::optional<std::string> problem = profileLineProblem(settings.*entry.field)) {
            return ToneTextProblem{entry.caption, *problem};
        }
    }
    return std::nullopt;
}

std::string toneFileText(const ToneSettings& settings) {
    ProfileText file;
    writeToneSettings(file, settings);
    return file.bytes();
}

Status saveToneFile(const std::filesystem::path& path, const ToneSettings& settings) {
    if (std::optional<ToneTextProblem> problem = toneTextProblem(settings)) {
        // TRANSLATORS: %1 is the caption of a box of the synthesizer window, such as "Vol".
        return Error{translated("Cannot save the value of %1.", problem->caption) + "\n" +
                     files::displayPath(path) + "\n" + problem->reason};
    }
    Result<std::optional<ProfileText>> existing = toneTextForUpdate(path);
    if (!existing) return existing.error();
    if (!*existing) return saveProfile(ProfileText{toneFileText(settings)}, path);
    ProfileText file = *std::move(existing).value();
    writeToneSettings(file, settings);
    return saveProfile(file, path);
}

}  // namespace ksynth
