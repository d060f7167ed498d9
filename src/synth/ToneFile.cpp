#include "ToneFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "text/NumberText.h"

namespace ksynth {
namespace {

constexpr std::string_view kVersionKey = "version";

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

// leadingNumber never gives NaN, and clamping before the cast keeps infinities in range.
int roundedAndClamped(std::string_view text, int minimum, int maximum) {
    const double value = text::roundHalfEven(text::leadingNumber(text));
    return static_cast<int>(
        std::clamp(value, static_cast<double>(minimum), static_cast<double>(maximum)));
}

bool isToneText(const ProfileText& text) {
    const std::optional<std::string_view> first = text.firstSection();
    return first && first->size() == kToneSection.size() &&
           std::equal(first->begin(), first->end(), kToneSection.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

Error notAToneFile(const std::filesystem::path& path, std::string_view reason) {
    return Error{"音色ファイルではありません。\n" + files::displayPath(path) + "\n" +
                 std::string(reason)};
}

// The bytes of the file at `path` when it may be a tone file: at most kMaxToneFileSize.
Result<std::string> readToneBytes(const std::filesystem::path& path) {
    Result<std::vector<std::uint8_t>> bytes = files::readBytes(path, 0, kMaxToneFileSize + 1);
    if (!bytes) return bytes.error();
    if (bytes->size() > kMaxToneFileSize) return notAToneFile(path, "ファイルが大きすぎます。");
    return std::string(bytes->begin(), bytes->end());
}

// The text a save edits: the existing tone file's, or a new one in place of anything else.
Result<ProfileText> toneTextForUpdate(const std::filesystem::path& path) {
    if (!files::isFile(path)) return loadProfileForUpdate(path);
    Result<std::uint64_t> length = files::fileLength(path);
    if (!length) return length.error();
    // Too large to be a tone file: the user agreed to replace it.
    if (*length > kMaxToneFileSize) return ProfileText{};
    Result<ProfileText> existing = loadProfileForUpdate(path);
    if (!existing) return existing.error();
    return isToneText(*existing) ? existing : ProfileText{};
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
    return settings;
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
}

Result<ToneSettings> readToneFile(const std::filesystem::path& path) {
    // A link that loops is not missing: the reader names it.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        return Error{"音色ファイルがありません。\n" + files::displayPath(path)};
    }
    Result<std::string> bytes = readToneBytes(path);
    if (!bytes) return bytes.error();
    std::optional<ToneSettings> settings = parseToneSettings(*bytes);
    if (!settings) {
        return notAToneFile(
            path, "先頭のセクションが [" + std::string(kToneSection) + "] ではありません。");
    }
    return *settings;
}

Status saveToneFile(const std::filesystem::path& path, const ToneSettings& settings) {
    for (const TextEntry& entry : kTextEntries) {
        if (auto problem = profileLineProblem(settings.*entry.field)) {
            return Error{std::string(entry.caption) + " の値を保存できません。\n" +
                         files::displayPath(path) + "\n" + *problem};
        }
    }
    Result<ProfileText> file = toneTextForUpdate(path);
    if (!file) return file.error();
    writeToneSettings(file.value(), settings);
    return saveProfile(*file, path);
}

}  // namespace ksynth
