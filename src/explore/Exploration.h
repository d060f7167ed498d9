#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

#include "platform/ProgramSettings.h"
#include "platform/Result.h"
#include "synth/ToneFile.h"

// Finding a sound by chance: Random draws every unlocked control of the synthesizer anew, Mutate
// moves each a small step. The windows and the command line share these, so that a seed makes
// the same tone in both.
namespace ksynth {

// Reproducible random numbers: one seed gives the same sequence on every build and machine.
// Built on std::mt19937_64, whose seeding and raw output the C++ standard fixes; the standard's
// distributions are left to each library (libstdc++ and libc++ differ), so every value here is
// derived from the raw output by this class's own arithmetic.
class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed);

    // A source whose seed comes from std::random_device: a whole number below 2^32, short
    // enough to read out and type again.
    static RandomSource fromEntropy();

    // The seed this source started from.
    std::uint64_t seed() const { return m_seed; }

    // The engine's next raw 64-bit number.
    std::uint64_t next();

    // A number in [0, 1) from the top 53 bits of one raw number: every double of that form
    // (k / 2^53) equally likely.
    double uniform();

    // A whole number in [low, high], each equally likely (no modulo bias). low <= high.
    int between(int low, int high);

private:
    std::uint64_t m_seed;
    std::mt19937_64 m_engine;
};

// The synthesizer window's controls that Random and Mutate change, in the order of the tone
// file's entries.
enum class ToneControl {
    SampleRate,
    BaseFreq,
    Harmonics,
    VfoFreq,
    VfoDepth,
    VfoPhase,
    VcoFreq,
    VcoDepth,
    Attack,
    Hold,
    Release,
    Volume
};
inline constexpr int kToneControlCount = 12;

// Every control, in the order above.
inline constexpr std::array<ToneControl, kToneControlCount> kToneControls = {
    ToneControl::SampleRate, ToneControl::BaseFreq, ToneControl::Harmonics, ToneControl::VfoFreq,
    ToneControl::VfoDepth,   ToneControl::VfoPhase, ToneControl::VcoFreq,   ToneControl::VcoDepth,
    ToneControl::Attack,     ToneControl::Hold,     ToneControl::Release,   ToneControl::Volume};

// The tone file's entry name of `control`: "SampleRate", "BaseFreq", … "Volume".
std::string_view toneControlName(ToneControl control);

// The extension's controls (ToneExtension), in the order of the tone file's entries.
enum class ExtensionControl {
    Shape,
    Duty,
    SweepFreq,
    JumpTime,
    JumpSemitones,
    RepeatTime,
    LowPassFreq,
    LowPassResonance,
    LowPassSweepFreq,
    HighPassFreq
};
inline constexpr int kExtensionControlCount = 10;

// Every control of the extension, in the order above.
inline constexpr std::array<ExtensionControl, kExtensionControlCount> kExtensionControls = {
    ExtensionControl::Shape,
    ExtensionControl::Duty,
    ExtensionControl::SweepFreq,
    ExtensionControl::JumpTime,
    ExtensionControl::JumpSemitones,
    ExtensionControl::RepeatTime,
    ExtensionControl::LowPassFreq,
    ExtensionControl::LowPassResonance,
    ExtensionControl::LowPassSweepFreq,
    ExtensionControl::HighPassFreq};

// The tone file's entry name of `control`: "Shape", "Duty", … "HighPassFreq".
std::string_view extensionControlName(ExtensionControl control);

// Which controls Random, Mutate and the generators leave alone: the designed ones and the
// extension's.
struct ToneLocks {
    std::array<bool, kToneControlCount> locked{};
    std::array<bool, kExtensionControlCount> extensionLocked{};

    bool isLocked(ToneControl control) const { return locked[static_cast<std::size_t>(control)]; }
    void setLocked(ToneControl control, bool value) {
        locked[static_cast<std::size_t>(control)] = value;
    }
    bool isLocked(ExtensionControl control) const {
        return extensionLocked[static_cast<std::size_t>(control)];
    }
    void setLocked(ExtensionControl control, bool value) {
        extensionLocked[static_cast<std::size_t>(control)] = value;
    }
    bool operator==(const ToneLocks&) const = default;
};

// The longest tone Random makes while no time bar is locked, in ms.
inline constexpr int kRandomToneLongest = 2000;
// The loudest sample of a tone Random makes lies at least this far from silence (128): a
// quarter of full scale.
inline constexpr int kRandomToneLoudness = 32;

// `current` with every unlocked control drawn anew from `random`; locked controls keep their
// values. The result is a usable effect whenever the locked controls allow one: Make accepts
// it (toneParameterProblem finds nothing), its loudest sample lies at least kRandomToneLoudness
// from silence, and it lasts at most kRandomToneLongest ms unless a time bar is locked. Texts
// are plain decimals as a user types them ("440", "523.3"). Where the locked controls make
// these impossible (a volume locked at 0, time bars locked at 3 s), the unlocked ones do what
// they can and the call still ends after a bounded number of draws. The same seed and locks
// give the same result; an unlocked control's draw does not depend on which others are locked
// (a tone drawn again with more locks differs only in the locked controls, the time bars and
// any draw that had to be repeated for loudness).
ToneSettings randomTone(const ToneSettings& current, const ToneLocks& locks, RandomSource& random);

// `current` with every unlocked control moved one small random step up or down within its
// range: frequencies by a fraction of an octave, times by a fraction of their length, depths and
// the volume by a few units, the phase by an eighth (round the circle), the sample rate to a
// neighbouring rate and the harmonics box flipped now and then. A step never rounds to nothing
// and turns back at the ends of the range, so that pressing Mutate again and again wanders over
// the whole range without settling or drifting to an edge. A usable value outside the range
// (typed, or from a preset) steps towards it; a value Make refuses (a negative LFO1 frequency, a
// volume beyond 100) becomes the nearest end of the range first. So the result is one Make
// accepts unless a locked control makes it refuse. Mutate does not check loudness: a quieter
// step is one of the steps.
//
// The extension (ToneSettings::Extension) is left as it is by Random. Mutate moves the parts of
// it that are in use (the duty of a square, a sweep's end frequency, a jump's time and now and
// then its semitones, never to 0, the repeat, the filters' cutoffs and the resonance) by steps
// like those above, with draws made after all the others, and never turns a part on or off or
// changes the shape: a tone without the extension mutates exactly as it did before there was one.
// A locked control of the extension keeps its value; its draws are made all the same.
ToneSettings mutateTone(const ToneSettings& current, const ToneLocks& locks, RandomSource& random);

// The kinds of sound effect the generators draw.
enum class ToneKind { Pickup, Laser, Explosion, PowerUp, Hit, Jump, Blip };
inline constexpr std::array<ToneKind, 7> kToneKinds = {
    ToneKind::Pickup, ToneKind::Laser, ToneKind::Explosion, ToneKind::PowerUp,
    ToneKind::Hit,    ToneKind::Jump,  ToneKind::Blip};

// The word that names `kind` on the command line and in file names: "pickup", "laser",
// "explosion", "powerup", "hit", "jump", "blip".
std::string_view toneKindName(ToneKind kind);

// The kind that `word` names: its name, or the other word for it ("coin", "shoot", "power-up",
// "hurt", "select"), in any ASCII case; nothing for any other word.
std::optional<ToneKind> toneKindNamed(std::string_view word);

// The kind as a menu shows it, an English source text to pass through text::translated:
// "Pickup/Coin", "Laser/Shoot", …
std::string_view toneKindCaption(ToneKind kind);

// A sound of `kind` drawn from `random` by the kind's recipe, over the start settings: every
// value drawn within the ranges where such sounds live. Each is a usable effect: Make accepts it
// and its loudest sample lies at least kRandomToneLoudness from silence. The same seed gives the
// same sound on every build. What each kind sounds like:
//   Pickup     a short bright note that jumps up (3 to 12 semitones) after 40 to 110 ms
//   Laser      a square, sawtooth or triangle falling 1.5 to 3 octaves, under 0.5 s
//   Explosion  noise falling in pitch behind a low-pass that closes, 0.4 to 1.5 s
//   PowerUp    a note rising 1 to 2 octaves, often in quick repeats
//   Hit        a short noisy or buzzing knock falling in pitch, under 0.3 s
//   Jump       a note rising 0.8 to 1.5 octaves, 0.15 to 0.4 s
//   Blip       a very short steady note, under 0.15 s
ToneSettings generateTone(ToneKind kind, RandomSource& random);

// `drawn` with every control that `locks` locks, designed or of the extension, as `current`
// holds it: what a generator draws into a window whose controls the user has locked.
ToneSettings keepLocked(const ToneSettings& drawn, const ToneSettings& current,
                        const ToneLocks& locks);

// Where the program's settings keep the locks and "Play on change".
inline constexpr std::string_view kLocksSection = "Locks";
inline constexpr std::string_view kSynthesizerSection = "Synthesizer";
inline constexpr std::string_view kPlayOnChangeKey = "PlayOnChange";

// The locks kept in `settings`: section Locks, one entry per control named by toneControlName
// or extensionControlName, 1 locked and 0 not (read as the tone file's Harmonics is: the leading
// number rounded); a missing entry is not locked.
ToneLocks readToneLocks(const ProgramSettings& settings);

// Keeps `locks` in `settings` with one replacement of the file: the twelve designed controls'
// entries, and the extension's ten once one of them is locked or the section has one already
// (so that settings without locks of the extension are written as before there were any).
Status writeToneLocks(ProgramSettings& settings, const ToneLocks& locks);

// Whether "Play on change" is on in `settings` (section Synthesizer, PlayOnChange 1); off when
// the entry is missing.
bool readPlayOnChange(const ProgramSettings& settings);

// Keeps "Play on change" in `settings`.
Status writePlayOnChange(ProgramSettings& settings, bool on);

}  // namespace ksynth
