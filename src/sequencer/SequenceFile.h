#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Profile.h"
#include "platform/Result.h"
#include "sequencer/Step.h"

// Sequence files (.SQF, .sqf): a pattern's 15 steps as profile entries.
//
//   [Ksequence]  version=1.1.1          (written; readers ignore it)
//                tempo=<tempo text>     (written by Save, after version; may be missing)
//   [freq]       0=<pitch> .. 14=<pitch>
//   [len]        0=<length text> .. 14=<length text>
//   [enable]     0=<0|1|2> .. 14=<0|1|2>
//
// Keys are the step numbers from 0. Anything else in the file is kept when a pattern is saved
// over it. The tempo is the sequencer's own addition to the designed sections: a reader that
// knows only those finds them as they always were.
namespace ksynth {

inline constexpr std::string_view kSequenceVersion = "1.1.1";

// The largest sequence file that is read or written. A pattern's file is a few hundred bytes;
// the largest the window can save anew, with each of the 15 length boxes full (32767
// characters of three UTF-8 bytes each), is about 1.4 MiB, so every file it saves reads back.
inline constexpr std::size_t kMaxSequenceFileSize = 2 * 1024 * 1024;

// What readEntry gives for a missing file, section or entry; it reads as the number 0.
inline constexpr std::string_view kNoEntry = "no ent";

// The sequencer's sequence file: the full path of the file saved or loaded last, and the
// profile calls made on it. The sequencer window owns one; there is no global.
struct LastSequenceFile {
    std::filesystem::path path;  // empty until a file is saved or loaded

    // The value of `key` in `section` of the file at `path`, at most 255 bytes; kNoEntry when
    // missing.
    std::string readEntry(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` of the file at `path` to `value`, replacing the file atomically.
    Status writeEntry(std::string_view section, std::string_view key, std::string_view value) const;
};

// Whether a file that is opened (dropped, named on the command line or by the desktop) is taken
// for a sequence file: its name ends in ".sqf" in any mix of cases ("song.SQF", "song.sqf"), or
// in "SQF", upper case, without the dot ("songSQF"), as the sequencer has always taken it.
// Anything else is taken for a WAV file.
bool isSequenceFileName(std::string_view path);

// Whether the name of `path` ends in "sqf" without the dot in another mix of cases ("songsqf"):
// taken for a WAV file like any other, but the messages then add sequenceNameHint().
bool hasMiscasedSequenceName(std::string_view path);

// What a message about a dropped file whose name ends in "sqf" without the dot adds: which
// names are read as sequence files, as a sentence in the current language.
std::string sequenceNameHint();

// A sequence file's pattern and the tempo kept with it.
struct SequenceContent {
    Pattern pattern;
    // The [Ksequence] section's tempo as stored: blanks around it dropped, at most
    // kProfileValueLimit bytes; nothing when the file has none.
    std::optional<std::string> tempo;
};

// Sets the 46 entries of `pattern` in `file`, in the order saveSequence writes them, and with a
// `tempo` the tempo entry right after the version. The caller makes sure every length and the
// tempo pass profileLineProblem.
void writePattern(ProfileText& file, const Pattern& pattern,
                  std::optional<std::string_view> tempo = std::nullopt);

// The pattern the sequence file text `file` holds, read as loadSequence reads it.
Pattern readPattern(const ProfileText& file);

// The pattern in a sequence file's bytes, read as loadSequence reads it; nothing when they are
// not a sequence file: longer than kMaxSequenceFileSize, or without a section line named
// Ksequence, freq, len or enable (in any ASCII case) anywhere. Every file saveSequence writes has
// all four; a hand-written one with only some of them is taken too. An empty text, a tone file
// or bytes without such a line are not: they hold no step.
std::optional<Pattern> parseSequence(std::string_view bytes);
// parseSequence with the tempo the bytes hold.
std::optional<SequenceContent> parseSequenceContent(std::string_view bytes);

// Why `pattern` cannot be written as sequence file text: the number of the first step, counted
// from 1 as the user counts them, whose length no profile line can carry (profileLineProblem),
// and that problem as a sentence; nothing when every length can be written.
struct UnwritableLength {
    int stepNumber;      // 1..15
    std::string reason;  // a sentence for the user
};
std::optional<UnwritableLength> unwritableLength(const Pattern& pattern);

// Why `tempo` cannot be written into a sequence file (profileLineProblem), as a sentence for the
// user; nothing when it can.
std::optional<std::string> unwritableTempo(std::string_view tempo);

// The text a sequence file that saveSequence makes anew holds for `pattern`, byte for byte: the
// same entries in the same order, LF line ends, the lengths as typed. The caller makes sure
// unwritableLength finds nothing. patternFromText reads the text as loadSequence reads that file.
std::string patternText(const Pattern& pattern,
                        std::optional<std::string_view> tempo = std::nullopt);

// The pattern in `text` (UTF-8, from the clipboard, say), read as loadSequence reads a file's
// bytes: the sequence file's sections may stand anywhere in it, among lines of other text (a
// chat message around them, LF or CRLF line ends), which are not read, and pasted forms of the
// file read as the file itself: lines indented, quoted with '>' as in a reply, or set between
// the fences of a Markdown code block (see text/PastedText.h). Refused, with a message
// for the user, as parseSequence refuses a file: a text longer than kMaxSequenceFileSize bytes
// and one without a section line named Ksequence, freq, len or enable.
Result<Pattern> patternFromText(std::string_view text);
// patternFromText with the tempo the text holds.
Result<SequenceContent> sequenceContentFromText(std::string_view text);

// Saves `pattern` into the sequence file at `path`: [Ksequence] version, then for each step in
// order its freq, len and enable entries, so a new file holds the sections Ksequence, freq, len,
// enable with keys 0..14 (46 entries). Over an existing file the 46 entries are replaced or added
// and everything else stays. Every entry is set in memory and the file is replaced once,
// atomically. Length texts are written as typed; one that no profile line can carry (a line break
// or NUL, see profileLineProblem) is refused, naming the step, before anything is written. A
// file that would then be longer than kMaxSequenceFileSize, and could not be loaded again, is
// refused too; an existing file longer than that is refused before it is read. On any Error the
// file is left as it was. With a `tempo`, the tempo entry is set too, right after the version in
// a new file; one that no profile line can carry is refused like a length.
Status saveSequence(const std::filesystem::path& path, const Pattern& pattern,
                    std::optional<std::string_view> tempo = std::nullopt);

// The pattern in the sequence file at `path`, read as the window's boxes read numbers:
// pitch = leading number rounded halves-to-even and clamped into -12..12; length = the leading
// number of the stored text (first 255 bytes) as plain decimal text ("08" -> "8", "x" -> "0");
// enabled = leading number rounded and clamped into 0..2. A missing section or entry gives 0
// ("0" for a length). Refused, each with a message naming the file: a missing file (a link to
// nothing included), one that is there but cannot be read (a folder, no permission, a link that
// loops, anything but a regular file), and one that parseSequence refuses, of which at most
// kMaxSequenceFileSize + 1 bytes are read. The file is only read.
Result<Pattern> loadSequence(const std::filesystem::path& path);
// loadSequence with the tempo the file holds.
Result<SequenceContent> loadSequenceContent(const std::filesystem::path& path);

}  // namespace ksynth
