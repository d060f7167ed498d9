/*
 * Tests how tone settings are stored as a "[Ktone]" section of text. saveToneFile writes a new
 * file or merges into an existing tone file. readToneFile and parseToneSettings read the section
 * back, rounding and clamping each number. toneParameters turns the text boxes into numbers,
 * toneFileText gives the bytes a new file receives, and findToneSettings finds the section inside
 * pasted text such as quotes or code blocks. Each test works in its own TemporaryFolder, and the
 * error cases check the message text, the path it names and the language used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "synth/ToneFile.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"

namespace ksynth {
namespace {

using testing::readAll;
using testing::TemporaryFolder;

// Turns the bytes into a string unchanged, so tests compare exact contents, including CR
// characters and any UTF-8 signature.
std::string text(const std::filesystem::path& path) {
    auto bytes = readAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes the bytes exactly as given, with no line-ending conversion, so CRLF fixtures reach the
// disk as CRLF.
void writeText(const std::filesystem::path& path, std::string_view content) {
    testing::writeBytes(
        path, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

// Several text boxes here hold values that are not plain numbers: trailing letters, exponent form,
// an empty text and a percent sign. Some numbers sit at range ends, such as VfoPhase=7, which the
// clamping test below shows is the top of its range.
ToneSettings oddSettings() {
    ToneSettings settings;
    settings.SampleRate = 8000;
    settings.BaseFreq = "880abc";
    settings.Harmonics = true;
    settings.VfoFreq = "1e3";
    settings.VfoDepth = 100;
    settings.VfoPhase = 7;
    settings.VcoFreq = "";
    settings.VcoDepth = 0;
    settings.Attack = 1;
    settings.Hold = 4000;
    settings.Release = 2000;
    settings.Volume = "70.5 %";
    return settings;
}

// Default settings give exactly the header, a version entry and every entry in a fixed order, each
// line ending in LF, with a line break after the last entry.
TEST(ToneSettingsFile, ANewFileHoldsTheSectionAndItsEntriesInTheDocumentedOrder) {
    TemporaryFolder folder;
    ASSERT_TRUE(saveToneFile(folder / "a.kst", ToneSettings{}));
    EXPECT_EQ(text(folder / "a.kst"),
              "[Ktone]\nversion=1.1.1\nSampleRate=22050\nBaseFreq=880\nHarmonics=0\nVfoFreq=6\n"
              "VfoDepth=3\nVfoPhase=0\nVcoFreq=50\nVcoDepth=20\nAttack=50\nHold=200\n"
              "Release=600\nVolume=70\n");
}

// Every rate in kToneSampleRates is tried with both the defaults and the odd settings. The same
// path is saved over each round, so the later rounds also exercise merging into an existing tone
// file.
TEST(ToneSettingsFile, ReadingBackGivesEverySettingAsSaved) {
    TemporaryFolder folder;
    ToneSettings oneEach;
    for (std::int32_t rate : kToneSampleRates) {
        oneEach.SampleRate = rate;
        for (const ToneSettings& settings : {oneEach, oddSettings()}) {
            ASSERT_TRUE(saveToneFile(folder / "a.kst", settings));
            Result<ToneSettings> read = readToneFile(folder / "a.kst");
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_EQ(*read, settings);
        }
    }
}

// Blanks around a text box's value do not survive a save and read: " 70.5" comes back as "70.5"
// and "\t440 " as "440". The number toneParameters takes is the same either way.
TEST(ToneSettingsFile, BlanksAroundATextAreDroppedWithoutChangingItsNumber) {
    TemporaryFolder folder;
    ToneSettings settings;
    settings.Volume = " 70.5";
    settings.BaseFreq = "\t440 ";
    ASSERT_TRUE(saveToneFile(folder / "a.kst", settings));
    Result<ToneSettings> read = readToneFile(folder / "a.kst");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Volume, "70.5");
    EXPECT_EQ(read->BaseFreq, "440");
    EXPECT_EQ(toneParameters(*read).Volume, 70.5);
    EXPECT_EQ(toneParameters(*read).BaseFreq, 440);
}

// The first section matches ignoring case, so "[ktone]" is kept with its comment line, its unknown
// Comment entry and the later section. Volume=12 is replaced in place by 70. The missing entries
// are added after the section's last entry, before the blank line, using the file's CRLF line
// ends.
TEST(ToneSettingsFile, SavingOverAToneFileKeepsEverythingElseInIt) {
    TemporaryFolder folder;
    const auto path = folder / "a.kst";
    writeText(path,
              "; made by hand\r\n[ktone]\r\nVolume=12\r\nComment=a bell\r\n\r\n[Mine]\r\n"
              "Volume=99\r\n");
    ASSERT_TRUE(saveToneFile(path, ToneSettings{}));
    EXPECT_EQ(text(path),
              "; made by hand\r\n[ktone]\r\nVolume=70\r\nComment=a bell\r\nversion=1.1.1\r\n"
              "SampleRate=22050\r\nBaseFreq=880\r\nHarmonics=0\r\nVfoFreq=6\r\nVfoDepth=3\r\n"
              "VfoPhase=0\r\nVcoFreq=50\r\nVcoDepth=20\r\nAttack=50\r\nHold=200\r\n"
              "Release=600\r\n\r\n[Mine]\r\nVolume=99\r\n");
    // The unknown Comment entry does not affect what is read, so the merged file reads as the
    // defaults.
    Result<ToneSettings> read = readToneFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, ToneSettings{});
}

// Because this file's first section is not Ktone, nothing of it is kept: "[freq]" and its entry
// are gone.
TEST(ToneSettingsFile, SavingOverAnyOtherFileReplacesItWithANewToneFile) {
    TemporaryFolder folder;
    const auto path = folder / "KSQ.SQF";
    writeText(path, "[Ksequence]\nversion=1.1.1\n[freq]\n0=3\n");
    ASSERT_TRUE(saveToneFile(path, ToneSettings{}));
    EXPECT_TRUE(text(path).starts_with("[Ktone]\nversion=1.1.1\nSampleRate=22050\n"));
    EXPECT_EQ(text(path).find("freq"), std::string::npos);
}

// Reading a section alone with parseToneSettings: any entry that is absent keeps its
// ToneSettings{} value, and keys match ignoring case.
TEST(ToneSettingsFile, MissingEntriesKeepTheStartValuesAndNumbersAreRoundedAndClamped) {
    struct Case {
        const char* entries;
        ToneSettings expected;
    };
    auto with = [](auto change) {
        ToneSettings settings;
        change(settings);
        return settings;
    };
    // Traced values: Attack=5000 gives 1000, Hold=0 and Release=-7 give 1, Attack=abc gives 1 and
    // an empty VfoDepth 0. Halves go to the even neighbour: 50.5 gives 50 and 51.5 gives 52.
    // VfoPhase=9 clamps to 7. Harmonics=0.4 rounds to 0, so it stays false. SampleRate takes only
    // listed rates: 8000.4 rounds to 8000, while 12345 and "fast" leave the default. Text boxes
    // keep ';' as text. After another section, a second [Ktone] is ignored.
    const Case cases[] = {
        {"", ToneSettings{}},
        {"version=9.9\nColour=red\n", ToneSettings{}},
        {"attack=10\n", with([](ToneSettings& s) { s.Attack = 10; })},
        {"Attack=5000\nHold=0\nRelease=-7\n", with([](ToneSettings& s) {
             s.Attack = 1000;
             s.Hold = 1;
             s.Release = 1;
         })},
        {"Attack=abc\nVfoDepth=\n", with([](ToneSettings& s) {
             s.Attack = 1;
             s.VfoDepth = 0;
         })},
        {"VfoDepth=50.5\nVcoDepth=51.5 percent\nVfoPhase=9\n", with([](ToneSettings& s) {
             s.VfoDepth = 50;
             s.VcoDepth = 52;
             s.VfoPhase = 7;
         })},
        {"Harmonics=2\n", with([](ToneSettings& s) { s.Harmonics = true; })},
        {"Harmonics=0.4\n", ToneSettings{}},
        {"SampleRate=11025\n", with([](ToneSettings& s) { s.SampleRate = 11025; })},
        {"SampleRate=8000.4\n", with([](ToneSettings& s) { s.SampleRate = 8000; })},
        {"SampleRate=12345\n", ToneSettings{}},
        {"SampleRate=fast\n", ToneSettings{}},
        {"BaseFreq=\nVolume=loud ; not a comment\n", with([](ToneSettings& s) {
             s.BaseFreq = "";
             s.Volume = "loud ; not a comment";
         })},
        {"Attack=10\n[Other]\nAttack=20\n[Ktone]\nHold=30\n",
         with([](ToneSettings& s) { s.Attack = 10; })},
    };
    for (const Case& c : cases) {
        // Prefixing the header lets each case list only its entries.
        std::optional<ToneSettings> read = parseToneSettings("[Ktone]\n" + std::string(c.entries));
        ASSERT_TRUE(read) << c.entries;
        EXPECT_EQ(*read, c.expected) << c.entries;
    }
}

// Sets every extension field; the expected text below shows Square is written as Shape=1.
ToneSettings laser() {
    ToneSettings settings;
    settings.Extension = {WaveShape::Square, 25, 220, 100, -12, 300, 4000, 40, 500, 80};
    return settings;
}

// Extension entries are written only once some field differs from its neutral value, and then all
// ten follow Volume. Setting Duty alone writes the other nine as 0. Both texts round-trip through
// parseToneSettings and through findToneSettings with words in front.
TEST(ToneSettingsFile, TheExtensionFollowsVolumeWithAllItsEntriesOnceOneIsSet) {
    const std::string designed =
        "[Ktone]\nversion=1.1.1\nSampleRate=22050\nBaseFreq=880\nHarmonics=0\nVfoFreq=6\n"
        "VfoDepth=3\nVfoPhase=0\nVcoFreq=50\nVcoDepth=20\nAttack=50\nHold=200\n"
        "Release=600\nVolume=70\n";
    EXPECT_EQ(toneFileText(laser()),
              designed +
                  "Shape=1\nDuty=25\nSweepFreq=220\nJumpTime=100\nJumpSemitones=-12\n"
                  "RepeatTime=300\nLowPassFreq=4000\nLowPassResonance=40\n"
                  "LowPassSweepFreq=500\nHighPassFreq=80\n");
    ToneSettings dutyOnly;
    dutyOnly.Extension.Duty = 10;
    EXPECT_EQ(toneFileText(dutyOnly),
              designed +
                  "Shape=0\nDuty=10\nSweepFreq=0\nJumpTime=0\nJumpSemitones=0\n"
                  "RepeatTime=0\nLowPassFreq=0\nLowPassResonance=0\nLowPassSweepFreq=0\n"
                  "HighPassFreq=0\n");
    for (const ToneSettings& settings : {laser(), dutyOnly}) {
        EXPECT_EQ(parseToneSettings(toneFileText(settings)), settings);
        EXPECT_EQ(findToneSettings("Try this:\n" + toneFileText(settings)), settings);
    }
}

// A value put back to its start is saved too: an entry the file has is set, the others are not
// added.
TEST(ToneSettingsFile, SavingTheExtensionNeutralOverAFileThatHasItsEntriesSetsThem) {
    // The two extension entries the file already has are rewritten in place with 0. The absent
    // core entries are still added, and the "; mine" line stays.
    TemporaryFolder folder;
    const auto path = folder / "a.kst";
    writeText(path, "[Ktone]\nVolume=12\nShape=4\nLowPassFreq=300\n; mine\n");
    ASSERT_TRUE(saveToneFile(path, ToneSettings{}));
    Result<ToneSettings> read = readToneFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, ToneSettings{});
    const std::string saved = text(path);
    EXPECT_TRUE(saved.starts_with("[Ktone]\nVolume=70\nShape=0\nLowPassFreq=0\n")) << saved;
    EXPECT_NE(saved.find("; mine\n"), std::string::npos);
    EXPECT_EQ(saved.find("Duty"), std::string::npos);
}

// Traced values: Shape=9 becomes Noise and Duty=0 becomes 1. Shape=-1 leaves the default and
// Duty=100 gives 99. Shape=2.5 becomes Triangle, JumpSemitones=-30 gives -24 and JumpTime=99999
// gives 7000. "25000 Hz" gives 20000 from its leading number, and 1e3 gives 1000. 3.5 rounds to 4,
// and a negative RepeatTime leaves 0.
TEST(ToneSettingsFile, ExtensionEntriesAreRoundedAndClampedIntoTheirRanges) {
    struct Case {
        const char* entries;
        ToneExtension expected;
    };
    auto with = [](auto change) {
        ToneExtension extension;
        change(extension);
        return extension;
    };
    const Case cases[] = {
        {"Shape=9\nDuty=0\n", with([](ToneExtension& e) {
             e.Shape = WaveShape::Noise;
             e.Duty = 1;
         })},
        {"Shape=-1\nDuty=100\n", with([](ToneExtension& e) { e.Duty = 99; })},
        {"Shape=2.5\nJumpSemitones=-30\nJumpTime=99999\n", with([](ToneExtension& e) {
             e.Shape = WaveShape::Triangle;
             e.JumpSemitones = -24;
             e.JumpTime = 7000;
         })},
        {"SweepFreq=abc\nLowPassResonance=50.5\nHighPassFreq=25000 Hz\n",
         with([](ToneExtension& e) {
             e.LowPassResonance = 50;
             e.HighPassFreq = 20000;
         })},
        {"RepeatTime=-5\nLowPassFreq=1e3\nLowPassSweepFreq=3.5\nshape=3\n",
         with([](ToneExtension& e) {
             e.LowPassFreq = 1000;
             e.LowPassSweepFreq = 4;
             e.Shape = WaveShape::Sawtooth;
         })},
    };
    for (const Case& c : cases) {
        std::optional<ToneSettings> read = parseToneSettings("[Ktone]\n" + std::string(c.entries));
        ASSERT_TRUE(read) << c.entries;
        EXPECT_EQ(read->Extension, c.expected) << c.entries;
        // toneParameters must hand the sound the same clamped extension that the settings hold.
        EXPECT_EQ(toneParameters(*read).Extension, c.expected) << c.entries;
    }
}

// Accepted: a header named Ktone in any case, a UTF-8 signature, blanks inside the brackets, and
// comment or entry lines before the first header. Refused: empty input, no header, Ksequence first
// even with a later Ktone, a longer name, and wave data.
TEST(ToneSettingsFile, OnlyBytesWhoseFirstSectionIsKtoneAreAToneFile) {
    for (std::string_view accepted :
         {"[Ktone]\n", "\xEF\xBB\xBF[KTONE]\r\n", "; settings\n\n[ Ktone ]\nAttack=9\n",
          "Attack=9\n[Ktone]\n"}) {
        EXPECT_TRUE(parseToneSettings(accepted)) << accepted;
    }
    // The explicit length of 16 keeps the embedded zero bytes. A string_view made from the bare
    // literal would stop at the first zero.
    const std::string wave("RIFF\x24\0\0\0WAVEfmt ", 16);
    for (std::string_view refused : {std::string_view(""), std::string_view("Attack=9\n"),
                                     std::string_view("[Ksequence]\n[Ktone]\nAttack=9\n"),
                                     std::string_view("[Ktones]\n"), std::string_view(wave)}) {
        EXPECT_FALSE(parseToneSettings(refused)) << refused;
    }
}

// Each failure has its own first line in the message, and every message contains the full path.
TEST(ToneSettingsFile, ReadingRefusesWhatIsNotAToneFileNamingTheFile) {
    TemporaryFolder folder;
    writeText(folder / "x.SQF", "[Ksequence]\n");
    // The header plus kMaxToneFileSize semicolons makes the file 8 bytes longer than the limit. It
    // is refused as not a tone file, not as unreadable.
    writeText(folder / "big.kst", "[Ktone]\n" + std::string(kMaxToneFileSize, ';'));
    std::filesystem::create_directory(folder / "folder.kst");
    const struct {
        std::string name;
        std::string messageStart;
    } cases[] = {
        {"missing.kst", "音色ファイルがありません。"},
        {"folder.kst", "ファイルを読み込めません。"},
        {"x.SQF", "音色ファイルではありません。"},
        {"big.kst", "音色ファイルではありません。"},
    };
    for (const auto& c : cases) {
        Result<ToneSettings> read = readToneFile(folder / c.name);
        ASSERT_FALSE(read) << c.name;
        EXPECT_TRUE(read.error().message.starts_with(c.messageStart)) << read.error().message;
        EXPECT_NE(read.error().message.find((folder / c.name).string()), std::string::npos);
    }
}

// The messages are laid out in lines: the kind of failure, then the path, then the reason. In the
// shown path, bytes that are not valid UTF-8 appear as U+FFFD.
TEST(ToneSettingsFile, MessagesShowANameThatIsNotUtf8Readably) {
    TemporaryFolder folder;
    // A name in an old Japanese code page: not UTF-8.
    const auto path = folder / "\x83\x65\x89\xB9.kst";
    const std::string shown = (folder / "\uFFFDe\uFFFD\uFFFD.kst").string();
    ToneSettings broken;
    // A line break cannot be carried by a one-line entry, so saving refuses it and names the box
    // by its caption, "Vol".
    broken.Volume = "7\n0";
    writeText(path, "[Ksequence]\n");
    const std::string messages[] = {
        readToneFile(path).error().message,
        readToneFile(folder / "\x83\x65\x89\xB9-missing.kst").error().message,
        saveToneFile(path, broken).error().message,
    };
    EXPECT_EQ(messages[0], "音色ファイルではありません。\n" + shown +
                               "\n先頭のセクションが [Ktone] ではありません。");
    EXPECT_EQ(messages[1], "音色ファイルがありません。\n" +
                               (folder / "\uFFFDe\uFFFD\uFFFD-missing.kst").string());
    EXPECT_TRUE(messages[2].starts_with("Vol の値を保存できません。\n" + shown + "\n"))
        << messages[2];
}

// The language object holds English for its lifetime. The messages keep the same three-line
// layout, with the section name and the caption set into the English text.
TEST(ToneSettingsFile, PutsTheSectionAndTheCaptionInTheirPlacesInEnglish) {
    const testing::LanguageForTest english(text::Language::English);
    TemporaryFolder folder;
    const auto path = folder / "a.kst";
    writeText(path, "[Ksequence]\n");
    ToneSettings broken;
    broken.Volume = "7\n0";
    EXPECT_EQ(readToneFile(path).error().message,
              "This is not a tone file.\n" + path.string() + "\nThe first section is not [Ktone].");
    EXPECT_EQ(saveToneFile(path, broken).error().message,
              "Cannot save the value of Vol.\n" + path.string() + "\nIt holds a line break.");
}

// A save is refused for several inputs: text with a line break, a missing folder, a directory as
// target and a read-only file. For the bad text and the read-only file, the test checks that the
// old bytes remain. The error names BaseFreq by its caption.
TEST(ToneSettingsFile, ASaveThatCannotBeDoneLeavesTheOldFileByteForByte) {
    TemporaryFolder folder;
    const auto path = folder / "a.kst";
    writeText(path, "[Ktone]\nVolume=12\n");
    ToneSettings broken;
    broken.BaseFreq = "880\n[Other]";
    Status refused = saveToneFile(path, broken);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("fBase OSC の値を保存できません。"));
    EXPECT_EQ(text(path), "[Ktone]\nVolume=12\n");

    EXPECT_FALSE(saveToneFile(folder / "no" / "a.kst", ToneSettings{}));
    std::filesystem::create_directory(folder / "folder.kst");
    EXPECT_FALSE(saveToneFile(folder / "folder.kst", ToneSettings{}));
    // A file no one may write, whoever runs the program.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    // With the file made read-only, the save fails and the content written at the start must still
    // be there.
    EXPECT_FALSE(saveToneFile(path, ToneSettings{}));
    EXPECT_EQ(text(path), "[Ktone]\nVolume=12\n");
}

// Each box gives its leading number: "880abc" gives 880, "1e3" gives 1000, an empty box 0 and
// "70.5 %" gives 70.5.
TEST(ToneSettingsFile, SettingsBecomeParametersByTheBoxesLeadingNumbers) {
    ToneParameters p = toneParameters(oddSettings());
    EXPECT_EQ(p.SampleRate, 8000);
    EXPECT_EQ(p.BaseFreq, 880);
    EXPECT_TRUE(p.Harmonics);
    EXPECT_EQ(p.VfoFreq, 1000);
    EXPECT_EQ(p.VfoDepth, 100);
    EXPECT_EQ(p.VfoPhase, 7);
    EXPECT_EQ(p.VcoFreq, 0);
    EXPECT_EQ(p.VcoDepth, 0);
    EXPECT_EQ(p.Attack, 1);
    EXPECT_EQ(p.Hold, 4000);
    EXPECT_EQ(p.Release, 2000);
    EXPECT_EQ(p.Volume, 70.5);
}

// toneFileText must equal what saving writes into a new file and into a file whose first section
// is not Ktone. new.kst is removed each round so the next save creates it fresh, and other.kst is
// rewritten before each save.
TEST(ToneText, IsTheBytesSaveWritesIntoANewFile) {
    TemporaryFolder folder;
    ToneSettings blanks;
    blanks.Volume = " 70.5";
    for (const ToneSettings& settings : {ToneSettings{}, oddSettings(), blanks}) {
        writeText(folder / "other.kst", "[Ksequence]\n0=1\n");
        ASSERT_TRUE(saveToneFile(folder / "new.kst", settings));
        ASSERT_TRUE(saveToneFile(folder / "other.kst", settings));
        EXPECT_EQ(toneFileText(settings), text(folder / "new.kst"));
        EXPECT_EQ(toneFileText(settings), text(folder / "other.kst"));
        std::filesystem::remove(folder / "new.kst");
    }
}

// Defaults give no problem. With a CR in VcoFreq and a NUL in Volume, only the first box is
// reported, VcoFreq with caption "f LFO2". The reason given is the line-break message, even for a
// lone CR.
TEST(ToneText, NamesTheFirstBoxWhoseTextNoLineCanCarry) {
    ToneSettings settings;
    EXPECT_EQ(toneTextProblem(settings), std::nullopt);
    settings.VcoFreq = "5\r0";
    settings.Volume = std::string("7\0", 2);
    const std::optional<ToneTextProblem> problem = toneTextProblem(settings);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->caption, "f LFO2");
    EXPECT_EQ(problem->reason, "改行が入っています。");
}

// A tone as a chat message, an issue or a mail carries it: the same settings come back.
TEST(ToneText, FindsTheSettingsOfATonePastedWithTextAroundIt) {
    // The expected settings still hold the ideographic space after the number, so toneFileText and
    // findToneSettings both keep it in the value.
    ToneSettings bell = oddSettings();
    // Typed with a Japanese input method: an ideographic space after the number.
    bell.Volume = "70.5\u3000";
    // The search resumes past the inserted text, so replacing "\n" by "\n> " does not find its own
    // output again.
    auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    };
    // The prefix goes before the first line and after every line break, the last included, so the
    // text ends with a line that holds only the prefix.
    auto everyLine = [&](std::string_view prefix, const std::string& text) {
        return std::string(prefix) + replaced(text, "\n", "\n" + std::string(prefix));
    };
    // Every form must give back exactly these settings. Entries after a fence or quote ends, such
    // as Volume=1 to Volume=4, and a second [Ktone] section do not count.
    for (const ToneSettings& settings : {ToneSettings{}, bell}) {
        const std::string tone = toneFileText(settings);
        const struct {
            const char* form;
            std::string text;
        } cases[] = {
            {"alone", tone},
            {"with words around it", "try this one:\n" + tone + "nice, isn't it? x=1\n"},
            {"on the line after words, without a last line break",
             "here: \n" + tone.substr(0, tone.size() - 1)},
            {"with CRLF", replaced("Hi\n" + tone + "bye\n", "\n", "\r\n")},
            {"with lone CR", replaced(tone, "\n", "\r")},
            {"indented by blanks", everyLine("    ", tone)},
            {"indented by tabs and blanks after", replaced(everyLine("\t", tone), "\n", " \n")},
            {"indented by no-break spaces", everyLine("\u00A0\u00A0", tone)},
            {"indented by ideographic spaces", everyLine("\u3000", tone)},
            {"in a Markdown code block", "Look:\n```ini\n" + tone + "```\nVolume=1 is too quiet\n"},
            {"in a tilde code block", "~~~\n" + tone + "~~~\n[Ktone]\nVolume=2\n"},
            {"quoted in a reply", "> " + replaced(tone, "\n", "\n> ") + "\nVolume=3 sounds better"},
            {"quoted twice", "> earlier\n>> " + replaced(tone, "\n", "\n>> ") + "\n> Volume=4\n"},
            {"quoted without blanks", ">" + replaced(tone, "\n", "\n>")},
            {"after a UTF-8 signature", "\xEF\xBB\xBF" + tone},
            {"after a section of another name", "[Ksequence]\n0=1\n" + tone},
            {"before another section", tone + "[Other]\nVolume=5\n"},
            {"twice, the first counting", tone + "\n[Ktone]\nVolume=6\n"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(findToneSettings(c.text), settings) << c.form << ":\n" << c.text;
        }
    }
}

// Without a proper header nothing is found, even when entries are present. A header is a bracketed
// Ktone in any case, with inner blanks or words after it allowed. Keys and values are trimmed, and
// Attack=9999 or 1e9 clamps to 1000.
TEST(ToneText, ReadsEntriesAsTheFileReaderDoesAndFindsNothingWithoutTheSection) {
    ToneSettings quiet;
    quiet.Volume = "5";
    quiet.Attack = 1000;
    const struct {
        std::string text;
        std::optional<ToneSettings> expected;
    } cases[] = {
        {"", std::nullopt},
        {"Volume=5\nAttack=9999\n", std::nullopt},
        {"the [Ktone] section is missing\n", std::nullopt},
        {"[Ktones]\nVolume=5\n", std::nullopt},
        {"[Ktone\nVolume=5\n", std::nullopt},
        {"`[Ktone]`\nVolume=5\n", std::nullopt},
        {"[ktone]\nvolume = 5 \nAttack=9999\n", quiet},
        {"words\n[ Ktone ] a header with words\nVolume=5\nAttack=1e9\n", quiet},
        {"[Ktone]\n", ToneSettings{}},
        // Unquoted, a line that starts with '>' is read as the file reader reads it: not an
        // entry of the tone, and not the section's end.
        {"[Ktone]\n> Volume=9\nVolume=5\nAttack=1000\n", quiet},
        // Outside a code block a fence does not end the section.
        {"[Ktone]\n```\nVolume=5\nAttack=1000\n", quiet},
        // Entries after the section's end leave the start values.
        {"```\n[Ktone]\nVolume=5\nAttack=1000\n```\nHold=7\n", quiet},
        {"~~~ini\n  [Ktone]\n  Volume=5\n  Attack=1000\n  ~~~\nHold=7\n", quiet},
        {"> [Ktone]\n> Volume=5\n> Attack=1000\nHold=7\n", quiet},
        {"> [Ktone]\n> Volume=5\n> Attack=1000\n\n> Hold=7\n", quiet},
        {">> [Ktone]\n>> Volume=5\n>> Attack=1000\n> Hold=7\n", quiet},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findToneSettings(c.text), c.expected) << c.text;
    }
    // A tone file's own bytes read alike, whichever way they come.
    for (const std::string& file :
         {toneFileText(oddSettings()), std::string("; mine\r\n[KTONE]\r\nHold=12\r\n[x]\r\nHold=3"),
          std::string(
              "junk=1\n[Ktone]\n\n  BaseFreq = 440 Hz\n\tVolume\t=\t9\n[Ktone]\nHold=5\n")}) {
        EXPECT_EQ(findToneSettings(file), parseToneSettings(file)) << file;
    }
}

}  // namespace
}  // namespace ksynth
