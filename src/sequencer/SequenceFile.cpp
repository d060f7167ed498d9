#include "SequenceFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "text/NumberText.h"
#include "text/PastedText.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translatable;
using text::translated;

constexpr std::string_view kVersionSection = "Ksequence";
constexpr std::string_view kVersionKey = "version";
constexpr std::string_view kTempoKey = "tempo";
constexpr std::string_view kPitchSection = "freq";
constexpr std::string_view kLengthSection = "len";
constexpr std::string_view kEnabledSection = "enable";

// leadingNumber never gives NaN, and clamping before the cast keeps infinities in range.
std::int16_t roundedAndClamped(std::string_view text, int minimum, int maximum) {
    double value = text::roundHalfEven(text::leadingNumber(text));
    return static_cast<std::int16_t>(
        std::clamp(value, static_cast<double>(minimum), static_cast<double>(maximum)));
}

constexpr std::string_view kNoSequenceSection =
    translatable("It has none of the sections [Ksequence], [freq], [len] and [enable].");

bool endsInSqfInAnyCase(std::string_view path) {
    if (path.size() < 3) return false;
    const std::string_view end = path.substr(path.size() - 3);
    return (end[0] == 's' || end[0] == 'S') && (end[1] == 'q' || end[1] == 'Q') &&
           (end[2] == 'f' || end[2] == 'F');
}

constexpr std::size_t kMaxSequenceFileMebibytes = kMaxSequenceFileSize / (1024 * 1024);

std::string tooLarge() {
    return translated("The file is too large. A sequence file holds at most %1 MiB.",
                      kMaxSequenceFileMebibytes);
}

bool hasSequenceSection(const ProfileIndex& file) {
    return std::ranges::any_of(
        std::array{kVersionSection, kPitchSection, kLengthSection, kEnabledSection},
        [&file](std::string_view section) { return file.hasSection(section); });
}

Pattern patternFrom(const ProfileIndex& file) {
    Pattern pattern;
    for (int i = 0; i < kStepCount; ++i) {
        const std::string key = std::to_string(i);
        Step& step = pattern[i];
        step.pitch =
            roundedAndClamped(file.read(kPitchSection, key, kNoEntry), kLowestPitch, kHighestPitch);
        step.length =
            text::plainDecimal(text::leadingNumber(file.read(kLengthSection, key, kNoEntry)));
        step.enabled = roundedAndClamped(file.read(kEnabledSection, key, kNoEntry), 0, 2);
    }
    return pattern;
}

std::optional<std::string> tempoIn(const ProfileText& text) {
    const std::optional<std::string_view> stored = text.find(kVersionSection, kTempoKey);
    if (!stored) return std::nullopt;
    return std::string(stored->substr(0, kProfileValueLimit));
}

Error notASequenceFile(const std::filesystem::path& path, std::string_view reason) {
    return Error{translated("This is not a sequence file.") + "\n" + files::displayPath(path) +
                 "\n" + std::string(reason)};
}

Error cannotSave(const std::filesystem::path& path, std::string_view reason) {
    return Error{translated("Cannot save the file.") + "\n" + files::displayPath(path) + "\n" +
                 std::string(reason)};
}

}  // namespace

std::string LastSequenceFile::readEntry(std::string_view section, std::string_view key) const {
    return readProfileString(section, key, kNoEntry, path);
}

Status LastSequenceFile::writeEntry(std::string_view section, std::string_view key,
                                    std::string_view value) const {
    return writeProfileString(section, key, value, path);
}

bool isSequenceFileName(std::string_view path) {
    // Files named "...SQF" without a dot have always opened as sequence files, and still do;
    // in the other cases only the extension ".sqf" marks one.
    return path.ends_with("SQF") ||
           (path.size() >= 4 && path[path.size() - 4] == '.' && endsInSqfInAnyCase(path));
}

bool hasMiscasedSequenceName(std::string_view path) {
    return !isSequenceFileName(path) && endsInSqfInAnyCase(path);
}

std::string sequenceNameHint() {
    return translated(
        "Only a file whose name ends in \".sqf\" (in any case) or in \"SQF\" in capitals is read "
        "as a sequence file.");
}

void writePattern(ProfileText& file, const Pattern& pattern,
                  std::optional<std::string_view> tempo) {
    // The file has always been written entry by entry: the version, then each step's pitch,
    // length and switch. One write per section gives the same bytes, since each section's
    // entries keep their order and the sections are added in the order of their first entry.
    file.write(kVersionSection, kVersionKey, kSequenceVersion);
    if (tempo) file.write(kVersionSection, kTempoKey, *tempo);
    std::array<std::string, kStepCount> keys, pitches, switches;
    std::array<ProfileEntry, kStepCount> pitchEntries, lengthEntries, switchEntries;
    for (int i = 0; i < kStepCount; ++i) {
        keys[i] = std::to_string(i);
        pitches[i] = std::to_string(pattern[i].pitch);
        switches[i] = std::to_string(pattern[i].enabled);
        pitchEntries[i] = {keys[i], pitches[i]};
        lengthEntries[i] = {keys[i], pattern[i].length};
        switchEntries[i] = {keys[i], switches[i]};
    }
    file.write(kPitchSection, pitchEntries);
    file.write(kLengthSection, lengthEntries);
    file.write(kEnabledSection, switchEntries);
}

std::optional<UnwritableLength> unwritableLength(const Pattern& pattern) {
    for (int i = 0; i < kStepCount; ++i) {
        // A length is stored as typed: blanks around it and bytes beyond what a reader takes
        // read back as the same number. Only what no line can carry is refused.
        if (auto problem = profileLineProblem(pattern[i].length)) {
            return UnwritableLength{i + 1, *problem};
        }
    }
    return std::nullopt;
}

std::optional<std::string> unwritableTempo(std::string_view tempo) {
    return profileLineProblem(tempo);
}

std::string patternText(const Pattern& pattern, std::optional<std::string_view> tempo) {
    // What saveSequence writes into the empty text it starts a new file from.
    ProfileText text;
    writePattern(text, pattern, tempo);
    return text.bytes();
}

namespace {

// The text as the file held it, without what pasting it into a message added: each line's
// indentation and quoting, and the fences of a code block.
std::string withoutPasting(std::string_view pasted) {
    std::string lines;
    lines.reserve(pasted.size() + 1);
    text::forEachLine(pasted, [&lines](std::string_view line) {
        const text::QuotedLine quote = text::quotedLine(line);
        if (!text::isCodeFence(quote.content)) {
            lines += quote.content;
            lines += '\n';
        }
        return true;
    });
    return lines;
}

}  // namespace

Result<Pattern> patternFromText(std::string_view text) {
    Result<SequenceContent> content = sequenceContentFromText(text);
    if (!content) return content.error();
    return content->pattern;
}

Result<SequenceContent> sequenceContentFromText(std::string_view text) {
    const std::string heading = translated("The clipboard's text is not a pattern.") + "\n";
    if (text.size() > kMaxSequenceFileSize) {
        return Error{heading +
                     translated("The text is too large. A sequence file holds at most %1 MiB.",
                                kMaxSequenceFileMebibytes)};
    }
    std::optional<SequenceContent> content = parseSequenceContent(withoutPasting(text));
    if (!content) return Error{heading + translated(kNoSequenceSection)};
    return *content;
}

Status saveSequence(const std::filesystem::path& path, const Pattern& pattern,
                    std::optional<std::string_view> tempo) {
    if (std::optional<UnwritableLength> unwritable = unwritableLength(pattern)) {
        return Error{translated("Cannot save the length of step %1.", unwritable->stepNumber) +
                     "\n" + files::displayPath(path) + "\n" + unwritable->reason};
    }
    if (std::optional<std::string> problem = tempo ? unwritableTempo(*tempo) : std::nullopt) {
        return Error{translated("Cannot save the tempo.") + "\n" + files::displayPath(path) + "\n" +
                     *problem};
    }
    // A file too large to load is not read for the few entries a save changes in it.
    if (files::isFile(path)) {
        Result<std::uint64_t> length = files::fileLength(path);
        if (length && *length > kMaxSequenceFileSize) return cannotSave(path, tooLarge());
    }
    auto file = loadProfileForUpdate(path);
    if (!file) return file.error();
    // One atomic replacement: a failure never leaves half a pattern behind.
    writePattern(file.value(), pattern, tempo);
    if (file->bytes().size() > kMaxSequenceFileSize) return cannotSave(path, tooLarge());
    return saveProfile(*file, path);
}

Result<Pattern> loadSequence(const std::filesystem::path& path) {
    Result<SequenceContent> content = loadSequenceContent(path);
    if (!content) return content.error();
    return content->pattern;
}

Result<SequenceContent> loadSequenceContent(const std::filesystem::path& path) {
    // A link that loops is not missing: the reader names it.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        return Error{translated("The sequence file does not exist.") + "\n" +
                     files::displayPath(path)};
    }
    // One reading of the file for all 45 entries, and never more than a sequence file holds.
    auto bytes = files::readBytes(path, 0, kMaxSequenceFileSize + 1);
    if (!bytes) return bytes.error();
    if (bytes->size() > kMaxSequenceFileSize) return notASequenceFile(path, tooLarge());
    std::optional<SequenceContent> content = parseSequenceContent(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!content) {
        return notASequenceFile(path, translated(kNoSequenceSection));
    }
    return *content;
}

Pattern readPattern(const ProfileText& text) {
    // All 45 entries from one pass over the text.
    return patternFrom(ProfileIndex(text));
}

std::optional<Pattern> parseSequence(std::string_view bytes) {
    std::optional<SequenceContent> content = parseSequenceContent(bytes);
    if (!content) return std::nullopt;
    return std::move(content->pattern);
}

std::optional<SequenceContent> parseSequenceContent(std::string_view bytes) {
    if (bytes.size() > kMaxSequenceFileSize) return std::nullopt;
    const ProfileText text{std::string(bytes)};
    const ProfileIndex file(text);
    if (!hasSequenceSection(file)) return std::nullopt;
    return SequenceContent{patternFrom(file), tempoIn(text)};
}

}  // namespace ksynth
