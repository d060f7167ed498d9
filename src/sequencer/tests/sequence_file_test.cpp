/*
 * Tests saving a step pattern into a profile-style text file, loading it back, and the clipboard
 * text forms of the same data. Each test works inside a TemporaryFolder, calls saveSequence,
 * loadSequence, loadSequenceContent, patternText or patternFromText, and then compares either the
 * exact bytes or the pattern step by step through expectSamePattern. Saving must keep the
 * unrelated lines and sections of an existing file and refuse any length or tempo whose text would
 * break a line. On any failure it must leave the old file as it was. Loading is checked for number
 * parsing, missing entries, the size limit and paths that exist but cannot be read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sequencer/SequenceFile.h"
#include "testing/FileFaults.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"

namespace ksynth {
namespace {

using testing::readAll;
using testing::TemporaryFolder;

// Writes `text` byte for byte, embedded NUL and CR bytes included, because data() and size() cover
// the whole string.
void put(const std::filesystem::path& path, const std::string& text) {
    testing::writeBytes(path,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reads the whole file back as a string, so tests can compare saved bytes exactly, line endings
// included.
std::string contents(const std::filesystem::path& path) {
    auto bytes = readAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// The pattern the sequencer window starts with.
Pattern initialPattern() {
    // One pitch for each step; kInitialFile lists keys 0 to 14 for these 15 values.
    const int pitches[kStepCount] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0, -2, 2, 12, 7};
    // Lengths are held as text, because a save stores the length as it was typed.
    const char* lengths[kStepCount] = {"8", "8", "8",  "8",  "16", "16", "8", "8",
                                       "8", "8", "16", "16", "16", "16", "16"};
    Pattern pattern;
    for (int i = 0; i < kStepCount; ++i) {
        pattern[i].pitch = static_cast<std::int16_t>(pitches[i]);
        pattern[i].length = lengths[i];
        // Steps 0 to 10 start enabled and 11 to 14 start off, as the [enable] section of
        // kInitialFile shows.
        pattern[i].enabled = i <= 10 ? 1 : 0;
    }
    return pattern;
}

// The exact bytes a save of initialPattern writes into a new file: [Ksequence] with its version,
// then all 15 entries of [freq], [len] and [enable] in step order, with LF line ends. That is 1 +
// 3 × 15 = 46 entries.
const std::string kInitialFile =
    "[Ksequence]\nversion=1.1.1\n"
    "[freq]\n0=0\n1=-2\n2=-3\n3=-2\n4=0\n5=5\n6=0\n7=-2\n8=-3\n9=-2\n10=0\n11=-2\n12=2\n13=12\n"
    "14=7\n"
    "[len]\n0=8\n1=8\n2=8\n3=8\n4=16\n5=16\n6=8\n7=8\n8=8\n9=8\n10=16\n11=16\n12=16\n13=16\n"
    "14=16\n"
    "[enable]\n0=1\n1=1\n2=1\n3=1\n4=1\n5=1\n6=1\n7=1\n8=1\n9=1\n10=1\n11=0\n12=0\n13=0\n14=0\n";

// The pattern in the sequence file at `path`, which must be readable.
Pattern loaded(const std::filesystem::path& path) {
    // The streamed message is only evaluated when the check fails, so error() is only read on a
    // failed load. The caller still gets an empty Pattern and can go on comparing.
    Result<Pattern> pattern = loadSequence(path);
    EXPECT_TRUE(pattern) << pattern.error().message;
    return pattern ? *pattern : Pattern{};
}

// Each mismatch is tagged with its step index, so a failure points to one step rather than to the
// whole array.
void expectSamePattern(const Pattern& actual, const Pattern& expected) {
    for (int i = 0; i < kStepCount; ++i) {
        EXPECT_EQ(actual[i].pitch, expected[i].pitch) << "step " << i;
        EXPECT_EQ(actual[i].length, expected[i].length) << "step " << i;
        EXPECT_EQ(actual[i].enabled, expected[i].enabled) << "step " << i;
    }
}

// Checks the exact bytes of a save into a new path, and then a second save over the same file,
// which must give the same bytes with no entry added twice.
TEST(SaveSequence, WritesTheInitialPatternAsFortySixEntriesAndReadsItBack) {
    TemporaryFolder folder;
    auto path = folder / "start.sqf";
    ASSERT_TRUE(saveSequence(path, initialPattern()));
    EXPECT_EQ(contents(path), kInitialFile);
    expectSamePattern(loaded(path), initialPattern());

    // Saving again over its own file changes nothing.
    ASSERT_TRUE(saveSequence(path, initialPattern()));
    EXPECT_EQ(contents(path), kInitialFile);
}

TEST(SaveSequence, KeepsTheRestOfAnExistingFileAndReplacesTheEntries) {
    TemporaryFolder folder;
    auto path = folder / "song.sqf";
    // The existing file has a comment line, a foreign section, an upper-case [LEN] with blanks
    // around '=', only some entries, sections out of order and CRLF line ends.
    put(path,
        "; my song\r\n"
        "[Notes]\r\n"
        "title=Jump\r\n"
        "\r\n"
        "[LEN]\r\n"
        "0 = 99\r\n"
        "; step 2 is long\r\n"
        "1=99\r\n"
        "[freq]\r\n"
        "14=1\r\n"
        "[Ksequence]\r\n"
        "version=0.9\r\n");
    Pattern pattern = initialPattern();
    pattern[0].length = "4.5";
    // Expected after the save: untouched lines stay; found entries are replaced in place without
    // the blanks around '='; a section's missing entries are appended at its end; [Ksequence]'s
    // version is updated; the absent [enable] section is added at the end of the file; all lines
    // keep CRLF.
    ASSERT_TRUE(saveSequence(path, pattern));
    EXPECT_EQ(contents(path),
              "; my song\r\n"
              "[Notes]\r\n"
              "title=Jump\r\n"
              "\r\n"
              "[LEN]\r\n"
              "0=4.5\r\n"
              "; step 2 is long\r\n"
              "1=8\r\n"
              "2=8\r\n3=8\r\n4=16\r\n5=16\r\n6=8\r\n7=8\r\n8=8\r\n9=8\r\n10=16\r\n11=16\r\n"
              "12=16\r\n13=16\r\n14=16\r\n"
              "[freq]\r\n"
              "14=7\r\n"
              "0=0\r\n1=-2\r\n2=-3\r\n3=-2\r\n4=0\r\n5=5\r\n6=0\r\n7=-2\r\n8=-3\r\n9=-2\r\n"
              "10=0\r\n11=-2\r\n12=2\r\n13=12\r\n"
              "[Ksequence]\r\n"
              "version=1.1.1\r\n"
              "[enable]\r\n"
              "0=1\r\n1=1\r\n2=1\r\n3=1\r\n4=1\r\n5=1\r\n6=1\r\n7=1\r\n8=1\r\n9=1\r\n10=1\r\n"
              "11=0\r\n12=0\r\n13=0\r\n14=0\r\n");
    // The reloaded pattern includes the edited "4.5" length of step 0.
    expectSamePattern(loaded(path), pattern);
}

// The tempo is one more entry of [Ksequence], right after the version; every other byte is what
// a save without it writes, and a file without it reads as before, with no tempo.
TEST(SaveSequence, KeepsTheTempoAsTypedAfterTheVersionAndReadsItBack) {
    TemporaryFolder folder;
    // The bytes of a save with no tempo; in every case below, everything from [freq] onward must
    // equal this text.
    const std::string withoutTempo = patternText(initialPattern());
    struct Case {
        const char* tempo;
        const char* readBack;  // a reader drops the blanks around a value
    };
    // Each tempo is stored exactly as typed, so " 120 " writes "tempo= 120 " but reads back as
    // "120", and "" writes "tempo=" yet reads back as an empty string rather than as no tempo.
    for (const auto [tempo, readBack] :
         {Case{"180", "180"}, Case{"95.5", "95.5"}, Case{" 120 ", "120"}, Case{"fast", "fast"},
          Case{"", ""}}) {
        SCOPED_TRACE(tempo);
        const auto path = folder / "song.SQF";
        // Removes the previous case's file, so each save writes a new file instead of editing the
        // last one.
        std::filesystem::remove(path);
        ASSERT_TRUE(saveSequence(path, initialPattern(), tempo));
        // The expected bytes are the two header lines, the tempo line, then withoutTempo from its
        // [freq] heading to the end.
        const std::string expected = "[Ksequence]\nversion=1.1.1\ntempo=" + std::string(tempo) +
                                     "\n" + withoutTempo.substr(withoutTempo.find("[freq]"));
        EXPECT_EQ(contents(path), expected);
        // patternText with a tempo must give the same bytes as a save of that tempo into a new
        // file.
        EXPECT_EQ(patternText(initialPattern(), tempo), expected);
        Result<SequenceContent> content = loadSequenceContent(path);
        ASSERT_TRUE(content);
        expectSamePattern(content->pattern, initialPattern());
        EXPECT_EQ(content->tempo, readBack);
        // loadSequence skips the tempo entry and still gives the same pattern.
        expectSamePattern(loaded(path), initialPattern());
    }

    // Written before: no tempo, and a save without one leaves it so, byte for byte.
    const auto old = folder / "old.SQF";
    // A file without a tempo reads with tempo nullopt, and a later save with no tempo adds no
    // tempo line.
    put(old, withoutTempo);
    Result<SequenceContent> content = loadSequenceContent(old);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->tempo, std::nullopt);
    ASSERT_TRUE(saveSequence(old, initialPattern()));
    EXPECT_EQ(contents(old), withoutTempo);
    EXPECT_EQ(parseSequenceContent(withoutTempo)->tempo, std::nullopt);
}

TEST(SaveSequence, AddsTheTempoToAnExistingFileAfterItsVersionAndKeepsTheRest) {
    TemporaryFolder folder;
    const auto path = folder / "song.sqf";
    // Section and key are spelled in upper case here. The save updates Version in place and keeps
    // its spelling. It inserts tempo right after Version, ahead of the comment line, and keeps
    // CRLF.
    put(path,
        "[KSEQUENCE]\r\n"
        "Version=0.9\r\n"
        "; the tempo of the demo\r\n"
        "[freq]\r\n"
        "0=3\r\n");
    ASSERT_TRUE(saveSequence(path, initialPattern(), "140"));
    const std::string saved = contents(path);
    // rfind(prefix, 0) returns 0 only when `saved` starts with that prefix, so this checks the
    // head of the file.
    EXPECT_EQ(saved.rfind("[KSEQUENCE]\r\nVersion=1.1.1\r\ntempo=140\r\n; the tempo of the demo\r\n"
                          "[freq]\r\n0=0\r\n",
                          0),
              0u)
        << saved;
    // Saved again at another tempo, only that entry changes.
    ASSERT_TRUE(saveSequence(path, initialPattern(), "90"));
    std::string expected = saved;
    // "tempo=140" is 9 characters long, so only that entry's text is swapped for "tempo=90".
    expected.replace(expected.find("tempo=140"), 9, "tempo=90");
    EXPECT_EQ(contents(path), expected);
    // Section and key lookup ignores case, and the blanks around '=' and around the value are
    // dropped.
    EXPECT_EQ(parseSequenceContent("[ksequence]\nTEMPO = 75 \n")->tempo, "75");
}

TEST(SaveSequence, RefusesATempoThatWouldChangeOtherEntriesAndKeepsTheFile) {
    TemporaryFolder folder;
    const auto path = folder / "song.sqf";
    ASSERT_TRUE(saveSequence(path, initialPattern(), "180"));
    const std::string before = contents(path);
    // The literal is split so that "\0" is not read together with the next "0" as one octal
    // escape. The explicit length of 4 keeps both NUL bytes, which would otherwise end the string.
    for (const std::string& tempo : {std::string("120\n[freq]\n0=12"), std::string("9\0"
                                                                                   "0",
                                                                                   4)}) {
        Status saved = saveSequence(path, initialPattern(), tempo);
        ASSERT_FALSE(saved);
        // Only the first line of the message is fixed; rfind at 0 checks it as a prefix.
        EXPECT_EQ(saved.error().message.rfind("テンポを保存できません。\n", 0), 0u)
            << saved.error().message;
        // A refused save leaves the file that holds tempo 180 byte for byte.
        EXPECT_EQ(contents(path), before);
        EXPECT_TRUE(unwritableTempo(tempo));
    }
    // Blanks around a tempo are not refused; only text that would change other entries is.
    EXPECT_FALSE(unwritableTempo(" 120 "));
}

TEST(SaveSequence, StoresALengthAsTypedAndReadsItBackAsTheBoxWould) {
    struct Case {
        std::string typed;
        std::string storedLine;  // what the file holds for step 3
        std::string readBack;
    };
    // 300 bytes, more than the 255 bytes a read keeps.
    const std::string longLength = "1" + std::string(299, '0');  // 300 bytes
    // Blanks and tabs around a length are written as typed after '=' but dropped when it is read.
    const Case cases[] = {
        {" 8", "2= 8\n", "8"},
        {"16 ", "2=16 \n", "16"},
        {"\t4\t", "2=\t4\t\n", "4"},
        // Written whole; reading cuts it to 255 bytes before taking the number.
        {longLength, "2=" + longLength + "\n", "1" + std::string(254, '0')},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        Pattern pattern = initialPattern();
        pattern[2].length = c.typed;
        const auto path = folder / "typed.SQF";
        ASSERT_TRUE(saveSequence(path, pattern)) << c.typed;
        const std::string saved = contents(path);
        // The search starts from the [len] heading, because "2=" lines also appear in [freq] and
        // [enable].
        const std::size_t section = saved.find("[len]\n");
        ASSERT_NE(section, std::string::npos);
        EXPECT_NE(saved.find(c.storedLine, section), std::string::npos) << saved;
        EXPECT_EQ(loaded(path)[2].length, c.readBack) << c.typed;
    }
}

// Whatever the starting text is (empty, junk without a line break, LF, CRLF or lone-CR lines),
// writePattern must give the same bytes as writing the version and then each step's freq, len and
// enable entries one write at a time, in that order.
TEST(WritePattern, GivesTheBytesOfWritingEachEntryInTurn) {
    const std::string texts[] = {
        "",
        "junk without a line break",
        "[freq]\n0=1\n[len]\n0=2",
        "[len]\r\n3=x\r\n[Ksequence]\r\nversion=0\r\n",
        "[enable]\r0=1\r[FREQ]\r14=3\r1=2",
    };
    const Pattern pattern = initialPattern();
    for (const std::string& text : texts) {
        ProfileText entryByEntry(text);
        entryByEntry.write("Ksequence", "version", "1.1.1");
        for (int i = 0; i < kStepCount; ++i) {
            entryByEntry.write("freq", std::to_string(i), std::to_string(pattern[i].pitch));
            entryByEntry.write("len", std::to_string(i), pattern[i].length);
            entryByEntry.write("enable", std::to_string(i), std::to_string(pattern[i].enabled));
        }
        ProfileText written(text);
        writePattern(written, pattern);
        EXPECT_EQ(written.bytes(), entryByEntry.bytes()) << text;
    }
}

TEST(SaveSequence, RefusesALengthTextThatWouldChangeOtherEntries) {
    // These lengths would each end their line: an LF followed by a new section, a CRLF followed by
    // a new entry, a lone CR, and an embedded NUL that the explicit length of 2 keeps.
    const std::string refused[] = {"8\n[freq]\n0=12", "8\r\n0=5", "8\r", std::string("8\0", 2)};
    TemporaryFolder folder;
    auto existing = folder / "old.sqf";
    put(existing, kInitialFile);
    for (const std::string& length : refused) {
        Pattern pattern = initialPattern();
        pattern[2].length = length;

        // Step index 2 is named step 3 in the message, which starts with that heading and then the
        // path. The refused save must not create the new file.
        auto onNew = saveSequence(folder / "new.sqf", pattern);
        ASSERT_FALSE(onNew) << length;
        EXPECT_EQ(
            onNew.error().message.rfind(
                "ステップ 3 の長さを保存できません。\n" + (folder / "new.sqf").string() + "\n", 0),
            0u)
            << onNew.error().message;
        EXPECT_FALSE(std::filesystem::exists(folder / "new.sqf"));

        // On an existing file, the same refusal leaves every byte unchanged.
        EXPECT_FALSE(saveSequence(existing, pattern)) << length;
        EXPECT_EQ(contents(existing), kInitialFile);
    }
}

TEST(SaveSequence, ReportsATargetThatCannotBeWrittenAndKeepsTheOldFile) {
    TemporaryFolder folder;
    // A directory with the target's name is not replaced. The message names the path, and the
    // directory stays empty, so nothing was written into it.
    std::filesystem::create_directory(folder / "taken.sqf");
    auto onFolder = saveSequence(folder / "taken.sqf", initialPattern());
    ASSERT_FALSE(onFolder);
    EXPECT_NE(onFolder.error().message.find("taken.sqf"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.sqf"));

    // A missing parent folder is not created for the save.
    EXPECT_FALSE(saveSequence(folder / "none" / "a.sqf", initialPattern()));
    EXPECT_FALSE(std::filesystem::exists(folder / "none"));

    auto locked = folder / "locked.sqf";
    put(locked, "[freq]\n0=3\n");
    // With owner read permission only, the save fails and the content stays as it was.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    EXPECT_FALSE(saveSequence(locked, initialPattern()));
    EXPECT_EQ(contents(locked), "[freq]\n0=3\n");
}

TEST(LoadSequence, ReadsEachEntryTheWayTheBoxesReadNumbers) {
    struct Case {
        const char* stored;
        int pitch;
        const char* length;
        int enabled;
    };
    // The largest finite double written out in full: 15 significant digits and 294 zeros, 309
    // digits in all.
    const std::string largest = "179769313486231" + std::string(294, '0');
    // As traced from the cases: a pitch is rounded half to even and clamped to -12..12 ("2.5" → 2,
    // "1.5" → 2, "99" → 12). An enabled value is rounded the same way and clamped to 0..2 ("0.5" →
    // 0, "-1" → 0). A length is rewritten from its leading number ("08" → "8", "1e3" → "1000"),
    // and anything that is not a finite number gives "0".
    const Case cases[] = {
        {"0", 0, "0", 0},
        {"08", 8, "8", 2},
        {"8.50", 8, "8.5", 2},
        {"8 beats", 8, "8", 2},
        {"2.5", 2, "2.5", 2},
        {"-2.5", -2, "-2.5", 0},
        {"0.5", 0, "0.5", 0},
        {"1.5", 2, "1.5", 2},
        {"99", 12, "99", 2},
        {"-70000", -12, "-70000", 0},
        {"1e400", 12, "0", 2},
        {"-1e400", -12, "0", 0},
        // the largest finite length keeps a text that reads back finite, not "0"
        {"1.7976931348623157e308", 12, largest.c_str(), 2},
        {"-1", -1, "-1", 0},
        {"letters", 0, "0", 0},
        {"", 0, "0", 0},
        {"1e3", 12, "1000", 2},
    };
    TemporaryFolder folder;
    auto path = folder / "a.sqf";
    for (const Case& c : cases) {
        // Every step of all three sections holds the same stored text, so every step must read
        // back the same triple.
        std::string freq = "[freq]\n", len = "[len]\n", enable = "[enable]\n";
        for (int i = 0; i < kStepCount; ++i) {
            freq += std::to_string(i) + "=" + c.stored + "\n";
            len += std::to_string(i) + "=" + c.stored + "\n";
            enable += std::to_string(i) + "=" + c.stored + "\n";
        }
        put(path, freq + len + enable);
        Pattern pattern = loaded(path);
        for (const Step& step : pattern) {
            EXPECT_EQ(step.pitch, c.pitch) << c.stored;
            EXPECT_EQ(step.length, c.length) << c.stored;
            EXPECT_EQ(step.enabled, c.enabled) << c.stored;
        }
    }
}

// A file holding only the version reads as all zeros, with each length as the text "0".
TEST(LoadSequence, GivesZerosForMissingSectionsAndEntries) {
    TemporaryFolder folder;
    put(folder / "bare.sqf", "[Ksequence]\nversion=1.1.1\n");
    for (const Step& step : loaded(folder / "bare.sqf")) {
        EXPECT_EQ(step.pitch, 0);
        EXPECT_EQ(step.length, "0");
        EXPECT_EQ(step.enabled, 0);
    }

    std::string withoutLengths = kInitialFile;
    // Erases the whole [len] section, from its heading up to the [enable] heading.
    withoutLengths.erase(withoutLengths.find("[len]"),
                         withoutLengths.find("[enable]") - withoutLengths.find("[len]"));
    // "\n5=1\n" occurs only in [enable], since [freq] holds 5=5 and [len] is gone; replacing its 5
    // bytes with "\n" drops that one entry.
    withoutLengths.replace(withoutLengths.find("\n5=1\n"), 5, "\n");
    put(folder / "partial.sqf", withoutLengths);
    Pattern pattern = loaded(folder / "partial.sqf");
    for (int i = 0; i < kStepCount; ++i) {
        EXPECT_EQ(pattern[i].length, "0") << i;
        EXPECT_EQ(pattern[i].pitch, initialPattern()[i].pitch) << i;
    }
    // Step 4 keeps its entry, while step 5, now missing, reads as 0 instead of the 1 the file
    // held.
    EXPECT_EQ(pattern[4].enabled, 1);
    EXPECT_EQ(pattern[5].enabled, 0);
}

TEST(LoadSequence, RefusesAFileThatIsThereButCannotBeRead) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "folder.SQF");
    // mkfifo makes a named pipe, which exists but is not a regular file.
    ASSERT_EQ(::mkfifo((folder / "pipe.SQF").c_str(), 0644), 0);
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    const Case cases[] = {
        {folder / "folder.SQF", "ファイルではなくフォルダーです。"},
        {folder / "pipe.SQF", "通常のファイルではありません。"},
        {"/dev/zero", "通常のファイルではありません。"},
    };
    for (const Case& c : cases) {
        Result<Pattern> pattern = loadSequence(c.path);
        ASSERT_FALSE(pattern) << c.path;
        EXPECT_EQ(pattern.error().message,
                  "ファイルを読み込めません。\n" + c.path.string() + "\n" + c.reason);
    }
    const auto secret = folder / "secret.SQF";
    put(secret, kInitialFile);
    ::chmod(secret.c_str(), 0600);
    // The lambda returns an empty string only when the load is refused for lack of read
    // permission. Any other outcome comes back as text, so the failing EXPECT_EQ prints it.
    EXPECT_EQ(testing::asOrdinaryUser([&]() -> std::string {
                  Result<Pattern> pattern = loadSequence(secret);
                  if (pattern) return "loaded a file without permission to read it";
                  return pattern.error().message.ends_with("\n読み込みが許可されていません。")
                             ? ""
                             : pattern.error().message;
              }),
              "");
}

TEST(LoadSequence, TakesAFileWithAnyOfItsSectionsAndRefusesAnyOtherWithoutReadingItAll) {
    TemporaryFolder folder;
    const std::string withoutSequenceSection =
        "[Ksequence]、[freq]、[len]、[enable] のどのセクションもありません。";
    const std::string tooLarge = "ファイルが大きすぎます。シーケンスファイルは 2 MiB までです。";
    // Every file a save wrote, as large as the limit allows.
    std::string largest = kInitialFile + ";";
    // A ';' comment padded with 'x' to the limit minus one byte, then a newline, makes a file of
    // exactly kMaxSequenceFileSize bytes.
    largest.resize(kMaxSequenceFileSize - 1, 'x');
    largest += "\n";
    std::string random;
    // 4096 bytes from a fixed formula, the same on every run, each below 251, NUL and control
    // bytes included.
    for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 7919 + 13) % 251);
    struct Case {
        const char* name;
        std::string content;
        std::string reason;  // empty when it loads
    };
    // A file is taken if any heading names one of the four sections, ignoring case and surrounding
    // blanks, even if it holds no entries. Names that only begin like one do not count.
    const Case cases[] = {
        {"saved", kInitialFile, ""},
        {"largest", largest, ""},
        {"only lengths", "[len]\n0=4\n", ""},
        {"only pitches, upper case", " [ FREQ ]\r\n0=-3\r\n", ""},
        {"switches after other sections", "[notes]\na=b\n[enable]\n", ""},
        {"empty", "", withoutSequenceSection},
        {"random bytes", random, withoutSequenceSection},
        {"tone file", "[Ktone]\nversion=1.1.1\nBaseFreq=880\n", withoutSequenceSection},
        {"entries without a section", "0=1\nfreq=2\n", withoutSequenceSection},
        {"names that only begin alike", "[Ksequences]\n[frequency]\n[length]\n",
         withoutSequenceSection},
        {"one byte too large", largest + "\n", tooLarge},
    };
    for (const Case& c : cases) {
        const auto path = folder / "file.SQF";
        put(path, c.content);
        Result<Pattern> pattern = loadSequence(path);
        if (c.reason.empty()) {
            EXPECT_TRUE(pattern) << c.name << ": " << pattern.error().message;
            continue;
        }
        ASSERT_FALSE(pattern) << c.name;
        // A refusal has three lines: the fixed heading, the path, and the reason.
        EXPECT_EQ(pattern.error().message,
                  "シーケンスファイルではありません。\n" + path.string() + "\n" + c.reason)
            << c.name;
    }

    // A huge file is refused after reading a little more than the limit: a sparse 4 GiB file
    // would otherwise take 4 GiB of memory.
    const auto huge = folder / "huge.SQF";
    put(huge, kInitialFile);
    // The 64-bit shift gives 4 GiB without int overflow; the resize leaves the first bytes a valid
    // sequence.
    std::filesystem::resize_file(huge, std::uint64_t{4} << 30);
    Result<Pattern> refused = loadSequence(huge);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.ends_with(tooLarge)) << refused.error().message;

    Result<Pattern> missing = loadSequence(folder / "missing.SQF");
    ASSERT_FALSE(missing);
    // A missing file gets its own heading and the path only, with no reason line.
    EXPECT_EQ(missing.error().message,
              "シーケンスファイルがありません。\n" + (folder / "missing.SQF").string());
    // A link that loops is no missing file.
    std::filesystem::create_symlink("loop.SQF", folder / "loop.SQF");
    Result<Pattern> looping = loadSequence(folder / "loop.SQF");
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().message, "ファイルを読み込めません。\n" +
                                           (folder / "loop.SQF").string() +
                                           "\nシンボリックリンクが循環しているか、多すぎます。");
}

TEST(SaveSequence, NeverWritesAFileTooLargeToLoadAndLeavesSuchAFileAlone) {
    TemporaryFolder folder;
    // Other content that leaves too little room for the pattern.
    const auto nearlyFull = folder / "nearly.SQF";
    // 100 bytes short of the limit, too little room for the 46 entries, so the saved file would be
    // larger than kMaxSequenceFileSize.
    const std::string notes = "[notes]\nx=" + std::string(kMaxSequenceFileSize - 100, 'x') + "\n";
    put(nearlyFull, notes);
    Status refused = saveSequence(nearlyFull, initialPattern());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "ファイルを保存できません。\n" + nearlyFull.string() +
                  "\nファイルが大きすぎます。シーケンスファイルは 2 MiB までです。");
    EXPECT_EQ(contents(nearlyFull), notes);

    const auto huge = folder / "huge.SQF";
    put(huge, kInitialFile);
    std::filesystem::resize_file(huge, std::uint64_t{4} << 30);
    // A file already over the limit is refused without being truncated. The folder then holds only
    // the two test files, so no extra file is left behind.
    EXPECT_FALSE(saveSequence(huge, initialPattern()));
    EXPECT_EQ(std::filesystem::file_size(huge), std::uint64_t{4} << 30);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// Accepted names end in ".sqf" in any case, or in "SQF" in upper case even without a dot. Other
// names ending in those three letters without a dot get the hint. Only the last path part counts,
// so a folder named "a.sqf" does not.
TEST(SequenceFileName, IsDotSqfInAnyCaseOrSqfUpperCaseAndTheOtherCasesGetAHint) {
    // A file saved as "mysong.sqf" opens again; "songSQF", which has always opened, still does.
    const struct {
        const char* path;
        bool sequence;
        bool hinted;
    } cases[] = {
        {"/a/song.SQF", true, false},
        {"/a/songSQF", true, false},
        {"/a/song.sqf", true, false},
        {"/a/song.Sqf", true, false},
        {"/a/song.sqF", true, false},
        {"/a/.sqf", true, false},
        {"/a/songsqf", false, true},
        {"/a/song_Sqf", false, true},
        {"/a/song.wav", false, false},
        {"/a.sqf/song", false, false},
        {"/a/song.sqf.wav", false, false},
        {"sqf", false, true},
        {"SQ", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSequenceFileName(c.path), c.sequence) << c.path;
        EXPECT_EQ(hasMiscasedSequenceName(c.path), c.hinted) << c.path;
    }
}

TEST(LoadSequence, ReadsACrlfFileAndLeavesItByteForByte) {
    TemporaryFolder folder;
    auto path = folder / "dos.sqf";
    std::string crlf;
    // Turns each LF into CRLF, giving the same file as a DOS editor would write.
    for (char c : kInitialFile) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    put(path, crlf);
    const auto before = std::filesystem::last_write_time(path);
    expectSamePattern(loaded(path), initialPattern());
    EXPECT_EQ(contents(path), crlf);
    // An unchanged write time, and a folder holding only this file, show that loading neither
    // rewrites it nor leaves a side file.
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(LoadSequence, CutsALengthTo255BytesBeforeReadingTheNumber) {
    TemporaryFolder folder;
    auto path = folder / "long.sqf";
    // The 9 is byte 256: beyond what a read gives.
    put(path, "[len]\n0=" + std::string(255, '0') + "9\n1=" + std::string(254, '0') + "9\n");
    Pattern pattern = loaded(path);
    EXPECT_EQ(pattern[0].length, "0");
    EXPECT_EQ(pattern[1].length, "9");
}

TEST(LastSequenceFile, ReadsAndWritesTheFileAtItsPath) {
    TemporaryFolder folder;
    // Each instance works on its own path: a write to a.sqf is not seen through b.sqf, and the
    // section lookup ignores case.
    LastSequenceFile first{folder / "a.sqf"};
    LastSequenceFile second{folder / "b.sqf"};
    EXPECT_EQ(first.readEntry("freq", "0"), kNoEntry);
    ASSERT_TRUE(first.writeEntry("freq", "0", "-3"));
    EXPECT_EQ(first.readEntry("FREQ", "0"), "-3");
    EXPECT_EQ(second.readEntry("freq", "0"), kNoEntry);
    EXPECT_EQ(contents(folder / "a.sqf"), "[freq]\n0=-3\n");
    // A value holding a line break is refused, and the file is not created.
    EXPECT_FALSE(second.writeEntry("freq", "0", "8\n1=2"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.sqf"));
}

// The text of a sequence file, as copied and pasted.

std::string withCrlf(const std::string& text) {
    std::string crlf;
    // CR bytes already present are kept, and only LF gains a CR in front.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// `text` with `prefix` before each of its lines, as a reply quotes them or a message indents them.
std::string prefixed(const std::string& text, const std::string& prefix) {
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // With no LF left, end is npos, and npos - start + 1 wraps, so substr takes the rest;
        // start then moves to the end to stop the loop. Empty text gives empty output, and nothing
        // follows a final LF.
        const std::size_t end = text.find('\n', start);
        lines += prefix + text.substr(start, end - start + 1);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(PatternText, IsWhatSaveWritesIntoANewFileAndReadsBackAsLoadingThatFileDoes) {
    std::vector<Pattern> patterns(5, initialPattern());
    // Edge values: a pitch at the bottom of the range, a length with a leading zero, and a length
    // padded with blanks.
    patterns[1][0] = Step{-12, "08", 2};
    patterns[1][14] = Step{12, " 16 ", 0};
    patterns[2][3].length = "1" + std::string(299, '0');  // cut to 255 bytes on reading
    patterns[3][7].length = "８";                         // a full-width digit: no number
    patterns[4][5].length = "4.50";
    TemporaryFolder folder;
    for (std::size_t n = 0; n < patterns.size(); ++n) {
        SCOPED_TRACE(n);
        const auto path = folder / ("new" + std::to_string(n) + ".SQF");
        ASSERT_TRUE(saveSequence(path, patterns[n]));
        const std::string text = patternText(patterns[n]);
        EXPECT_EQ(text, contents(path));
        const Pattern fromFile = loaded(path);
        // As it is, in CRLF lines, amid a chat message's lines, and as messages indent and
        // quote it: blanks, no-break and ideographic spaces, a reply's '>' and a code block.
        const std::string pasted[] = {
            text,
            withCrlf(text),
            "Try this one:\n```ini\n" + text + "```\nThe 3rd step is the best.\n",
            withCrlf("Try this one:\n\n" + text + "\nbye\n0=12\n"),
            "Mine:\n" + prefixed(text, "    "),
            prefixed(text, "\xC2\xA0\xC2\xA0") + "\n" + prefixed(text, "\xE3\x80\x80"),
            "> Try this one:\n" + prefixed("```\n" + text + "```\n", "> ") + "Thanks!\n",
            withCrlf(prefixed(prefixed(text, " > "), ">")),
        };
        // Every pasted form must parse to the pattern the saved file loads as. The stray "0=12"
        // after "bye" must not change step 0.
        for (const std::string& clipboard : pasted) {
            Result<Pattern> pattern = patternFromText(clipboard);
            ASSERT_TRUE(pattern) << pattern.error().message;
            expectSamePattern(*pattern, fromFile);
        }
    }
    // With no edits, patternText gives the same bytes as kInitialFile.
    EXPECT_EQ(patternText(initialPattern()), kInitialFile);
}

TEST(PatternFromText, TakesAnyOfTheSectionsAndRefusesATextWithoutThemOrTooLarge) {
    // A clipboard refusal is this heading and then the reason, with no path line.
    const std::string heading = "クリップボードのテキストはパターンではありません。\n";
    const std::string noSection =
        heading + "[Ksequence]、[freq]、[len]、[enable] のどのセクションもありません。";
    const std::string tooLarge =
        heading + "テキストが大きすぎます。シーケンスファイルは 2 MiB までです。";
    // Built as for files: exactly kMaxSequenceFileSize bytes, the largest text allowed.
    std::string largest = kInitialFile + ";";
    largest.resize(kMaxSequenceFileSize - 1, 'x');
    largest += "\n";
    const struct {
        const char* name;
        std::string text;
        std::string refusal;  // empty when it is taken
    } cases[] = {
        {"only lengths in a message", "Lengths:\r\n[LEN]\r\n0=4\r\nok?", ""},
        {"as large as a file may be", largest, ""},
        {"empty", "", noSection},
        {"a chat message", "Here is my pattern: freq 0=5, len 0=8 [freq]", noSection},
        {"a tone file", "[Ktone]\nversion=1.1.1\nBaseFreq=880\n", noSection},
        {"names that only begin alike", "[Ksequences]\n[frequency]\n[length]\n", noSection},
        {"one byte too large", largest + "\n", tooLarge},
    };
    for (const auto& c : cases) {
        Result<Pattern> pattern = patternFromText(c.text);
        if (c.refusal.empty()) {
            EXPECT_TRUE(pattern) << c.name << ": " << pattern.error().message;
        } else {
            ASSERT_FALSE(pattern) << c.name;
            EXPECT_EQ(pattern.error().message, c.refusal) << c.name;
        }
    }
    // Only [LEN] 0=4 is present, so step 1's length reads as "0"; the message lines around the
    // entry do not count as entries.
    Result<Pattern> lengths = patternFromText(cases[0].text);
    ASSERT_TRUE(lengths);
    EXPECT_EQ((*lengths)[0].length, "4");
    EXPECT_EQ((*lengths)[1].length, "0");
}

TEST(SequenceMessages, PutTheStepAndTheLimitInTheirPlacesInEnglish) {
    // Messages come out in English while this object is in scope.
    const testing::LanguageForTest english(text::Language::English);
    TemporaryFolder folder;
    Pattern withBreak = initialPattern();
    // Index 11 is reported to the user as step 12.
    withBreak[11].length = "8\n";
    // One byte over the limit; the file and the text are both refused for their size alone.
    const std::string tooLarge(kMaxSequenceFileSize + 1, ';');
    const auto huge = folder / "huge.SQF";
    put(huge, tooLarge);
    const struct {
        const char* name;
        std::string message;
        std::string expected;
    } cases[] = {
        {"a length no line can carry", saveSequence(folder / "new.sqf", withBreak).error().message,
         "Cannot save the length of step 12.\n" + (folder / "new.sqf").string() +
             "\nIt holds a line break."},
        {"a file too large", loadSequence(huge).error().message,
         "This is not a sequence file.\n" + huge.string() +
             "\nThe file is too large. A sequence file holds at most 2 MiB."},
        {"a text too large", patternFromText(tooLarge).error().message,
         "The clipboard's text is not a pattern.\nThe text is too large. A sequence file holds at "
         "most 2 MiB."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected) << c.name;
}

// Step 5 (index 4) is named even though it was set after index 9, because steps are checked in
// order. Its reason equals profileLineProblem for a text holding a line break.
TEST(UnwritableLength, NamesTheFirstStepWhoseLengthNoLineCanCarry) {
    Pattern pattern = initialPattern();
    EXPECT_FALSE(unwritableLength(pattern));
    pattern[9].length = std::string("8\0", 2);
    pattern[4].length = "8\n[freq]";
    const std::optional<UnwritableLength> found = unwritableLength(pattern);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->stepNumber, 5);
    EXPECT_EQ(found->reason, profileLineProblem("8\n"));
}

}  // namespace
}  // namespace ksynth
