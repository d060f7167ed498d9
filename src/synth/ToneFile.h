#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Profile.h"
#include "platform/Result.h"
#include "synth/ToneEngine.h"

// Tone files (.kst): the synthesizer window's settings as profile entries, one section, named
// after the ToneParameters fields so that scripts can write them:
//
//   [Ktone]
//   version=1.1.1      (written; readers ignore it)
//   SampleRate=22050   the selected rate: 8000, 11025, 22050 or 44100
//   BaseFreq=880       the base frequency box's text as typed
//   Harmonics=0        1 when sine to the fifth is ticked
//   VfoFreq=6          the FM frequency box's text
//   VfoDepth=3         the FM depth bar, 0..100
//   VfoPhase=0         the phase list's entry, 0..7 (eighths of a cycle)
//   VcoFreq=50         the AM frequency box's text
//   VcoDepth=20        the AM depth bar, 0..100
//   Attack=50          the time bars in ms: 1..1000,
//   Hold=200           1..4000,
//   Release=600        1..2000
//   Volume=70          the volume box's text
//
// and after them the extension (ToneExtension), whole numbers in these ranges, 0 where it says
// "off":
//
//   Shape=1            the wave's shape: 0 sine (as designed), 1 square, 2 triangle,
//                      3 sawtooth, 4 noise
//   Duty=50            the square's duty cycle in percent, 1..99
//   SweepFreq=220      Hz the pitch glides to over the tone (or each repeat), 0..20000, 0 off
//   JumpTime=100       ms into the tone (or each repeat) that the pitch jumps, 0..7000
//   JumpSemitones=0    how far it jumps, -24..24, 0 off
//   RepeatTime=0       ms after which the sweep and the jump start again, 0..7000, 0 off
//   LowPassFreq=0      the low-pass filter's cutoff in Hz, 0..20000, 0 off
//   LowPassResonance=0 its lift at the cutoff in percent, 0..100
//   LowPassSweepFreq=0 Hz its cutoff glides to over the tone, 0..20000, 0 off
//   HighPassFreq=0     the high-pass filter's cutoff in Hz, 0..20000, 0 off
//
// The extension's entries are written only when some value differs from its start value (then
// all ten), so that a tone without them is written exactly as before they existed; over a file
// that has them, those it has are set. A value runs to the end of its line. Anything else in
// the file is kept when settings are saved over it.
namespace ksynth {

inline constexpr std::string_view kToneSection = "Ktone";
inline constexpr std::string_view kToneVersion = "1.1.1";
// A tone file is a few hundred bytes; anything longer than this is not read as one.
inline constexpr std::size_t kMaxToneFileSize = 64 * 1024;
// The sample rates the window offers, in the order of its options.
inline constexpr std::array<std::int32_t, 4> kToneSampleRates = {8000, 11025, 22050, 44100};

// What the synthesizer window's controls hold for one tone, as they hold it: the texts of the
// four boxes exactly as typed, the values of the bars and lists. The start values are the
// window's.
struct ToneSettings {
    std::int32_t SampleRate = 22050;  // the chosen rate option's tag, samples per second
    std::string BaseFreq = "880";     // Hz, as typed
    bool Harmonics = false;           // sine to the fifth
    std::string VfoFreq = "6";        // Hz, as typed
    int VfoDepth = 3;                 // 0..100
    int VfoPhase = 0;                 // 0..7, eighths of a cycle
    std::string VcoFreq = "50";       // Hz, as typed
    int VcoDepth = 20;                // 0..100
    int Attack = 50;                  // ms, 1..1000
    int Hold = 200;                   // ms, 1..4000
    int Release = 600;                // ms, 1..2000
    std::string Volume = "70";        // percent, as typed
    ToneExtension Extension{};        // beyond the design: shape, sweep, jump, repeat, filters

    bool operator==(const ToneSettings&) const = default;
};

// The parameters of one make from `settings`: each text read by its longest leading number
// (0 when there is none), the other values as they are. Bars and lists are expected within
// their ranges above. The extension is taken as it is.
ToneParameters toneParameters(const ToneSettings& settings);

// The settings in a tone file's bytes, or nothing when the bytes are not a tone file: their
// first section is not [Ktone] (names match without regard to ASCII case). Entries are read
// from that section: a missing entry keeps the start value; a text is taken whole, blanks
// around it removed (they change no number); a bar, list or box value is read as the sequence
// files' numbers are, by its leading number (0 when there is none) rounded halves-to-even and
// clamped into its range (the extension's entries too, a Shape as a list's entry); a SampleRate
// that is not one of the four rates keeps the start value. Other sections and entries are ignored.
std::optional<ToneSettings> parseToneSettings(std::string_view bytes);

// The settings of the first [Ktone] section anywhere in `text`, as a chat message or an issue
// carries a tone file: the text before the section and after it is ignored. The section starts
// at its header line and ends at the next section header or the end of the text; entries in it
// are read as parseToneSettings reads them, so that the text toneFileText makes gives its
// settings back. Pasted forms of the section are read as the file itself: LF, CRLF or CR line
// ends, lines indented by blanks, no-break spaces (U+00A0) or ideographic spaces (U+3000);
// inside a Markdown code block (``` or ~~~ fences) the section ends at the closing fence; a
// section quoted with '>' (as in a reply) ends at the first line that is not quoted as deeply.
// Nothing when there is no [Ktone] section (its name in any ASCII case).
std::optional<ToneSettings> findToneSettings(std::string_view text);

// Sets the 13 entries of `settings` in the [Ktone] section of the profile text `file`, in the
// order above, as saveToneFile writes them, and the extension's as said above. The caller makes
// sure that every text passes profileLineProblem.
void writeToneSettings(ProfileText& file, const ToneSettings& settings);

// A box whose text no profile line can carry, by the caption the window shows beside it, and
// why, in the program's words.
struct ToneTextProblem {
    std::string_view caption;
    std::string reason;
};

// The first text of `settings` that profileLineProblem refuses (a line break or NUL); nothing
// when every text can be written.
std::optional<ToneTextProblem> toneTextProblem(const ToneSettings& settings);

// The bytes of a new tone file of `settings`, exactly as saveToneFile writes them into a file
// that holds no tone file yet (and the clipboard's text for a copied tone). The caller makes
// sure that toneTextProblem finds nothing.
std::string toneFileText(const ToneSettings& settings);

// The settings in the tone file at `path`. Refuses a file that cannot be read, one longer than
// kMaxToneFileSize and one that parseToneSettings refuses, with a message naming the file.
Result<ToneSettings> readToneFile(const std::filesystem::path& path);

// The settings in `bytes`, a tone file's content that came another way (standard input), named
// `name` in messages. Refuses bytes longer than kMaxToneFileSize and bytes that
// parseToneSettings refuses, with readToneFile's messages.
Result<ToneSettings> toneSettingsFrom(std::string_view bytes, const std::filesystem::path& name);

// Saves `settings` into the tone file at `path`: [Ktone] with its 13 entries in the order
// above, and the extension's as said above. Over an existing tone file the entries are replaced or
// added and everything else stays; any other file at `path` is replaced by a new tone file. The
// file is replaced once, atomically. A text that no profile line can carry (a line break or NUL) is
// refused, naming its box, before anything is written. On any Error the file is left as it was.
Status saveToneFile(const std::filesystem::path& path, const ToneSettings& settings);

}  // namespace ksynth
