/*
 * Tests the `ksynth` command line both inside this process and as a real program. CommandLineTest
 * runs runCommandLine inside this process: it creates a program folder holding whead.dat, a
 * working folder that becomes the current directory, and a scratch folder that TMPDIR points to.
 * Each run gets fresh string streams for standard output and standard error, and tests check the
 * exit status, the written files and the exact messages. CommandTest forks and executes a copy of
 * the built command beside a shell script that records its arguments, and checks how control
 * passes to the windows program, how the language follows the locale, and how pipes between
 * commands behave. A final death test checks that a signal which arrives just before exit still
 * ends the process by that signal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "explore/Exploration.h"
#include "sequencer/PitchTable.h"
#include "sequencer/SequenceFile.h"
#include "synth/ToneFile.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"

namespace ksynth::cli {
namespace {

namespace fs = std::filesystem;
using ksynth::testing::readAll;
using ksynth::testing::TemporaryFolder;
using ksynth::testing::writeBytes;

// Writes the characters of `content` as raw bytes, with no terminator added, so a test can build
// files with any text, including ones that are not valid tone or sequence files.
void writeText(const fs::path& path, std::string_view content) {
    writeBytes(path,
               std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

// Every file under `folder`, as paths relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
    // A sorted set, so two listings compare equal whatever order the directory iterator walked in.
    std::set<std::string> found;
    // recursive_directory_iterator throws on a folder that does not exist, so callers list only
    // folders that a command should have created.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders themselves are left out. is_regular_file follows symlinks, so a link to a
        // regular file (such as link.wav to a.kst) counts as a file.
        if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), folder).string());
    }
    return found;
}

// A program directory with whead.dat, and a working folder whose relative names the commands
// take, as in a shell. Scratch folders go into a temporary folder of the test's own.
class CommandLineTest : public ::testing::Test {
protected:
    // The order matters. The folders must exist before whead.dat and the inputs are written, and
    // the current directory changes to `work` so that the relative names the commands take
    // ("a.kst", "out/") resolve there. TMPDIR points at `scratch` so that a test can check that
    // every temporary file was removed.
    CommandLineTest() {
        fs::create_directories(program);
        fs::create_directories(work);
        fs::create_directories(scratch);
        writeBytes(program / "whead.dat", ksynth::testing::canonicalHeader(22050, 0));
        // Saved before the change so that the destructor can return to it.
        previous = fs::current_path();
        fs::current_path(work);
        // The value is kept as optional, so the destructor can tell an unset TMPDIR (unset it
        // again) from one that was set (restore its old value).
        const char* tmp = std::getenv("TMPDIR");
        if (tmp) previousTmp = tmp;
        ::setenv("TMPDIR", scratch.c_str(), 1);
        // Differs from the default settings, so b.wav must differ from a.wav (checked in the first
        // tone test).
        ToneSettings bell;
        bell.BaseFreq = "1320";
        bell.Release = 300;
        // The three inputs that most tests use: a.kst with default settings, b.kst with the
        // changed settings, and p.SQF with a full pattern.
        EXPECT_TRUE(saveToneFile(work / "a.kst", ToneSettings{}));
        EXPECT_TRUE(saveToneFile(work / "b.kst", bell));
        EXPECT_TRUE(saveSequence(work / "p.SQF", pattern()));
    }
    // The destructor body runs before the members are destroyed, so the process leaves `work`
    // before `folder` goes away.
    ~CommandLineTest() override {
        fs::current_path(previous);
        if (previousTmp) {
            ::setenv("TMPDIR", previousTmp->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Fills every one of the kStepCount steps. The first field is i - 7: step 0 gets -7 and step 7
    // gets 0. Each step has length "4" and 1 as its last field.
    static Pattern pattern() {
        Pattern steps;
        for (int i = 0; i < kStepCount; ++i) {
            steps[i] = Step{static_cast<std::int16_t>(i - 7), "4", 1};
        }
        return steps;
    }

    // Empties both streams first, so each assertion sees only this command's output. The program
    // folder is passed with a trailing slash.
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        // `terminal` is read at each call, so a test can switch the progress line between runs.
        // Standard input is passed by pointer.
        Environment environment{program.string() + "/", out, err, terminal, &in};
        return runCommandLine(arguments, environment);
    }

    // What the next command reads as standard input.
    void input(std::string bytes) {
        // clear() resets the end-of-file and fail flags left by the previous command's read.
        // Without it, the new bytes would read as an input that has already ended.
        in.clear();
        in.str(std::move(bytes));
    }

    // The file's bytes as a string, for comparing tone file text.
    std::string text(const fs::path& path) const {
        const auto bytes = readAll(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Standard output as bytes, so it compares directly with readAll of a file.
    std::vector<std::uint8_t> standardOutput() const {
        const std::string bytes = out.str();
        return {bytes.begin(), bytes.end()};
    }

    // Declared first because members are initialized in declaration order, and program, work and
    // scratch are built from `folder`.
    TemporaryFolder folder;
    fs::path program = folder / "program";
    fs::path work = folder / "work";
    fs::path scratch = folder / "tmp";
    fs::path previous;
    std::optional<std::string> previousTmp;
    std::ostringstream out;
    std::ostringstream err;
    // Empty unless a test calls input(), so a command that reads "-" without it finds an empty
    // input.
    std::istringstream in;
    // False by default, so no progress line appears unless a test asks for one.
    bool terminal = false;
};

// Only exact command words and help or version options start the command line. The check is
// case-sensitive ("Tone" does not), and "-", "--tone" and file names go to the windows.
TEST(StartsCommandLine, TakesTheCommandsAndOptionsAndLeavesEverythingElseToTheWindows) {
    for (const char* word :
         {"tone", "table", "render", "random", "mutate", "help", "-h", "--help", "--version"}) {
        EXPECT_TRUE(startsCommandLine(word)) << word;
    }
    for (const char* word : {"", "song.SQF", "Tone", "Random", "-platform", "--tone", "-"}) {
        EXPECT_FALSE(startsCommandLine(word)) << word;
    }
}

// 44 is the WAV header; the rest is the tone's samples.
TEST_F(CommandLineTest, ToneWritesOneFileOrOneFilePerInputIntoAFolder) {
    EXPECT_EQ(run({"tone", "a.kst", "-o", "beep.wav"}), kSucceeded) << err.str();
    EXPECT_EQ(readAll(work / "beep.wav").size(), 44u + 18743u);
    // A trailing slash makes "out" a folder, and each output there takes its input's name with
    // .wav.
    EXPECT_EQ(run({"tone", "a.kst", "b.kst", "-o", "out/"}), kSucceeded) << err.str();
    // Without the slash, an existing folder is still used as a folder, so b.wav is written again
    // and the set stays at two files.
    EXPECT_EQ(run({"tone", "b.kst", "-o", "out"}), kSucceeded) << err.str();  // an existing folder
    EXPECT_EQ(filesUnder(work / "out"), (std::set<std::string>{"a.wav", "b.wav"}));
    // The same input gives the same bytes, whether written as beep.wav or into a folder.
    EXPECT_EQ(readAll(work / "out" / "a.wav"), readAll(work / "beep.wav"));
    EXPECT_NE(readAll(work / "out" / "b.wav"), readAll(work / "beep.wav"));
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "");
    // Every temporary that the commands made under TMPDIR is gone.
    EXPECT_TRUE(fs::is_empty(scratch));
}

// "-" as the output writes the same bytes to standard output that the file gets, for both tone and
// render.
TEST_F(CommandLineTest, DashWritesTheWavFileToStandardOutput) {
    ASSERT_EQ(run({"tone", "b.kst", "-o", "b.wav"}), kSucceeded);
    ASSERT_EQ(run({"tone", "b.kst", "-o", "-"}), kSucceeded) << err.str();
    EXPECT_EQ(standardOutput(), readAll(work / "b.wav"));

    ASSERT_EQ(run({"render", "p.SQF", "--tone", "b.kst", "-o", "song.wav"}), kSucceeded);
    ASSERT_EQ(run({"render", "p.SQF", "--tone", "b.kst", "-o", "-"}), kSucceeded) << err.str();
    EXPECT_EQ(standardOutput(), readAll(work / "song.wav"));
    EXPECT_TRUE(fs::is_empty(scratch));
}

// Without --tempo each file renders at the tempo it keeps, and one that keeps none at 180.
TEST_F(CommandLineTest, RenderTakesEachFilesOwnTempoUnlessTempoIsGiven) {
    // The third argument is the tempo that the file keeps. "0" is kept in the file but cannot be
    // used for rendering.
    ASSERT_TRUE(saveSequence(work / "slow.SQF", pattern(), "120"));
    ASSERT_TRUE(saveSequence(work / "stop.SQF", pattern(), "0"));
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> sameAs;
    };
    // Each pair must give identical files: a file without a tempo matches --tempo 180, slow.SQF
    // matches --tempo 120, and a given --tempo 90 overrides the file's 120.
    const Case cases[] = {
        {{"render", "p.SQF", "--tone", "b.kst", "-o", "x.wav"},
         {"render", "p.SQF", "--tone", "b.kst", "--tempo", "180", "-o", "y.wav"}},
        {{"render", "slow.SQF", "--tone", "b.kst", "-o", "x.wav"},
         {"render", "p.SQF", "--tone", "b.kst", "--tempo", "120", "-o", "y.wav"}},
        {{"render", "slow.SQF", "--tone", "b.kst", "--tempo", "90", "-o", "x.wav"},
         {"render", "p.SQF", "--tone", "b.kst", "--tempo", "90", "-o", "y.wav"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.arguments), kSucceeded) << c.arguments[1] << err.str();
        ASSERT_EQ(run(c.sameAs), kSucceeded) << err.str();
        EXPECT_EQ(readAll(work / "x.wav"), readAll(work / "y.wav")) << c.arguments[1];
        // Keeps two empty files from passing the comparison above.
        EXPECT_NE(readAll(work / "x.wav").size(), 0u);
    }
    // A file's unusable tempo is that file's failure; the others of the batch are made.
    EXPECT_EQ(run({"render", "stop.SQF", "slow.SQF", "--tone", "b.kst", "-o", "r/"}),
              kInputRefused);
    EXPECT_EQ(filesUnder(work / "r"), (std::set<std::string>{"slow.wav"}));
    EXPECT_TRUE(err.str().starts_with("ksynth: stop.SQF: ")) << err.str();
}

TEST_F(CommandLineTest, ABatchMakesEveryInputItCanAndListsTheOthersWithStatusOne) {
    // A file named .kst whose first section is a sequence section, so it is read and then refused
    // as not being a tone.
    writeText(work / "sequence.kst", "[Ksequence]\n");
    // A tone file that parses but has a negative VfoFreq, which the parameter check refuses.
    writeText(work / "backwards.kst", "[Ktone]\nVfoFreq=-1\n");
    const int status =
        run({"tone", "a.kst", "missing.kst", "sequence.kst", "backwards.kst", "b.kst", "-o", "o/"});
    EXPECT_EQ(status, kInputRefused);
    EXPECT_EQ(filesUnder(work / "o"), (std::set<std::string>{"a.wav", "b.wav"}));
    // The expected reason comes from toneParameterProblem itself, so the test follows that
    // message's wording.
    const std::string backwards =
        *toneParameterProblem(toneParameters(*parseToneSettings("[Ktone]\nVfoFreq=-1")));
    // One line per failure in input order, then a summary with the total (5) and the failed count
    // (3), listing the failed names.
    EXPECT_EQ(err.str(),
              "ksynth: missing.kst: 音色ファイルがありません。\n"
              "ksynth: sequence.kst: 音色ファイルではありません。 先頭のセクションが [Ktone] "
              "ではありません。\n"
              "ksynth: backwards.kst: " +
                  backwards +
                  "\n"
                  "ksynth: 5 件のうち 3 件を作れませんでした: missing.kst sequence.kst "
                  "backwards.kst\n");
}

TEST_F(CommandLineTest, UsageErrorsEndWithStatusTwoAndMakeNothing) {
    // Each case must end with kUsageError before any file is read or written.
    const std::vector<std::vector<std::string>> cases = {
        {"tone"},
        {"tone", "a.kst"},
        {"tone", "a.kst", "-o"},
        {"tone", "a.kst", "b.kst", "-o", "one.wav"},
        {"tone", "a.kst", "b.kst", "-o", "-"},
        {"tone", "x/a.kst", "a.kst", "-o", "out/"},
        {"tone", "a.kst", "--bogus", "-o", "x.wav"},
        {"table", "s.wav", "-o", "-"},
        {"render", "p.SQF", "-o", "x.wav"},
        {"render", "p.SQF", "--tone", "a.kst", "--source", "s.wav", "-o", "x.wav"},
        {"render", "p.SQF", "--tone", "a.kst", "--tempo", "0", "-o", "x.wav"},
        {"render", "p.SQF", "--tone", "a.kst", "--tempo", "fast", "-o", "x.wav"},
        {"help", "nope"},
        {"tone", "--version"},
        // A tempo is a number as a whole.
        {"render", "p.SQF", "--tone", "a.kst", "--tempo", "180x", "-o", "x.wav"},
        {"render", "p.SQF", "--tone", "a.kst", "--tempo", "", "-o", "x.wav"},
        // An output that is an input, by its name or through a link.
        {"tone", "a.kst", "-o", "a.kst"},
        {"tone", "a.kst", "-o", "link.wav"},
        {"render", "p.SQF", "--source", "s.wav", "-o", "s.wav"},
        {"table", "x0.dat", "-o", "."},
        // An output named as another format.
        {"tone", "a.kst", "-o", "a.mp3"},
        {"render", "p.SQF", "--tone", "a.kst", "-o", "song"},
        {"render", "p.SQF", "--tone", "a.kst", "-o", "song.wav.txt"},
        // After "--" every word is an input, -o included; help takes none.
        {"tone", "--", "a.kst", "-o", "x.wav"},
        {"help", "--", "tone"},
        // Standard input is one tone file, and its output has no name to take from it.
        {"tone", "-", "a.kst", "-o", "out/"},
        {"tone", "-", "-o", "out/"},
        {"tone", "-", "-o", "."},
        // A seed is a whole number in 0..2^64-1, a count one in 1..10000, as the whole text.
        {"random", "--seed", "", "-o", "x.kst"},
        {"random", "--seed", "-1", "-o", "x.kst"},
        {"random", "--seed", "+5", "-o", "x.kst"},
        {"random", "--seed", " 5", "-o", "x.kst"},
        {"random", "--seed", "1e3", "-o", "x.kst"},
        {"random", "--seed", "1.0", "-o", "x.kst"},
        {"random", "--seed", "0x10", "-o", "x.kst"},
        {"random", "--seed", "18446744073709551616", "-o", "x.kst"},
        {"mutate", "a.kst", "--seed", "seven", "-o", "x.kst"},
        {"random", "--count", "0", "-o", "out/"},
        {"random", "--count", "10001", "-o", "out/"},
        {"random", "--count", "two", "-o", "out/"},
        {"random", "--count", "", "-o", "out/"},
        // Several tones go into a folder; one tone file is named .kst.
        {"random", "--count", "2", "-o", "x.kst"},
        {"random", "--count", "2", "-o", "-"},
        {"random", "-o", "x.wav"},
        {"random", "-o", "x.kst.txt"},
        {"mutate", "a.kst", "-o", "x"},
        {"random"},
        // random takes no input, mutate one.
        {"random", "a.kst", "-o", "x.kst"},
        {"random", "-o", "x.kst", "--", "a.kst"},
        {"mutate", "-o", "x.kst"},
        {"mutate", "a.kst", "b.kst", "-o", "out/"},
        // A mutation over its base, by its name or through a link.
        {"mutate", "a.kst", "-o", "a.kst"},
        {"mutate", "a.kst", "-o", "same.KST"},
        // A kind is one of the generators' words; mutate draws none.
        {"random", "--kind", "wizard", "-o", "x.kst"},
        {"random", "--kind", "", "-o", "x.kst"},
        {"random", "--kind", "-o", "x.kst"},
        {"mutate", "a.kst", "--kind", "laser", "-o", "x.kst"},
    };
    // s.wav and x0.dat are valid WAV files, so that only the argument rule in each case can cause
    // the refusal.
    writeBytes(work / "s.wav", ksynth::testing::wavFile(8000, ksynth::testing::ramp(100)));
    writeBytes(work / "x0.dat", ksynth::testing::wavFile(8000, ksynth::testing::ramp(100)));
    // These links make an output name resolve to an input, so the check must compare the files
    // themselves and not their names.
    fs::create_symlink("a.kst", work / "link.wav");
    fs::create_symlink("a.kst", work / "same.KST");
    // A snapshot taken after the setup, so that the final comparison shows no case created or
    // removed a file.
    const auto before = filesUnder(work);
    for (const auto& arguments : cases) {
        std::string line;
        for (const auto& word : arguments) line += word + " ";
        EXPECT_EQ(run(arguments), kUsageError) << line;
        // Every usage message starts with the program prefix and points to the help.
        EXPECT_TRUE(err.str().starts_with("ksynth: ")) << line << err.str();
        EXPECT_NE(err.str().find("ksynth help"), std::string::npos) << line << err.str();
        EXPECT_EQ(out.str(), "") << line;
    }
    EXPECT_EQ(filesUnder(work), before);
}

// "--" ends the options even after -o. The words after it are inputs even when they look like
// options.
TEST_F(CommandLineTest, DoubleDashEndsTheOptionsWhereverItStands) {
    // Copies whose names start with dashes, to show they are read as files after "--".
    fs::copy_file(work / "b.kst", work / "-b.kst");
    fs::copy_file(work / "p.SQF", work / "--tempo");
    EXPECT_EQ(run({"tone", "a.kst", "-o", "o/", "--", "-b.kst"}), kSucceeded) << err.str();
    EXPECT_EQ(filesUnder(work / "o"), (std::set<std::string>{"a.wav", "-b.wav"}));
    EXPECT_EQ(run({"render", "--tone", "a.kst", "p.SQF", "-o", "r/", "--", "--tempo"}), kSucceeded)
        << err.str();
    // The output name is taken from the input's name, so "--tempo" gives "--tempo.wav". Its
    // content is a copy of p.SQF, so the two WAV files match.
    EXPECT_EQ(filesUnder(work / "r"), (std::set<std::string>{"p.wav", "--tempo.wav"}));
    EXPECT_EQ(readAll(work / "r" / "--tempo.wav"), readAll(work / "r" / "p.wav"));
}

TEST_F(CommandLineTest, InputsTheWindowsRefuseAreRefusedWithTheirMessages) {
    const std::string notASequence = "シーケンスファイルではありません。 ";
    const std::string noSection =
        "[Ksequence]、[freq]、[len]、[enable] のどのセクションもありません。";
    const std::string notMono = "８ビットモノラルのＷＡＶファイルしか対応していません。";
    const std::string loops =
        "ファイルを読み込めません。 シンボリックリンクが循環しているか、多すぎます。";
    // An empty file has none of the sequence sections, so it gets the same message as the byte
    // noise and as a tone file.
    writeText(work / "empty.SQF", "");
    writeText(work / "random.SQF", "\x93\x01[\xff]\n\x7f=7 len");
    writeText(work / "huge.SQF", "[freq]\n0=1\n");
    // resize_file extends the file with zero bytes up to 4 GiB, far over the 2 MiB limit, so the
    // size check must refuse it before the file is read.
    fs::resize_file(work / "huge.SQF", std::uint64_t{4} << 30);
    auto sound = ksynth::testing::wavFile(8000, ksynth::testing::ramp(100));
    // 16 replaces the 8 that the generator wrote, so the file is no longer 8-bit.
    sound[34] = 16;  // bits per sample
    writeBytes(work / "16bit.wav", sound);
    sound = ksynth::testing::wavFile(8000, ksynth::testing::ramp(100));
    sound[22] = 2;  // channels
    writeBytes(work / "stereo.wav", sound);
    // Each link points to itself, so opening it fails with a symlink loop for each kind of input.
    for (const char* name : {"loop.SQF", "loop.kst", "loop.wav"})
        fs::create_symlink(name, work / name);
    struct Case {
        std::vector<std::string> arguments;
        std::string file;  // the file the failure names
        std::string reason;
    };
    const Case cases[] = {
        {{"render", "empty.SQF", "--tone", "a.kst", "-o", "x.wav"},
         "empty.SQF",
         notASequence + noSection},
        {{"render", "random.SQF", "--tone", "a.kst", "-o", "x.wav"},
         "random.SQF",
         notASequence + noSection},
        {{"render", "a.kst", "--tone", "a.kst", "-o", "x.wav"}, "a.kst", notASequence + noSection},
        {{"render", "huge.SQF", "--tone", "a.kst", "-o", "x.wav"},
         "huge.SQF",
         notASequence + "ファイルが大きすぎます。シーケンスファイルは 2 MiB までです。"},
        {{"render", "loop.SQF", "--tone", "a.kst", "-o", "x.wav"}, "loop.SQF", loops},
        {{"render", "p.SQF", "--tone", "loop.kst", "-o", "x.wav"}, "loop.kst", loops},
        {{"tone", "loop.kst", "-o", "x.wav"}, "loop.kst", loops},
        {{"table", "loop.wav", "-o", "x"}, "loop.wav", loops},
        {{"render", "p.SQF", "--source", "16bit.wav", "-o", "x.wav"}, "16bit.wav", notMono},
        {{"render", "p.SQF", "--source", "stereo.wav", "-o", "x.wav"}, "stereo.wav", notMono},
        {{"table", "16bit.wav", "-o", "x"}, "16bit.wav", notMono},
        {{"table", "stereo.wav", "-o", "x"}, "stereo.wav", notMono},
        {{"render", "p.SQF", "--tone", "a.kst", "--tempo", "1e308", "-o", "x.wav"},
         "p.SQF",
         "どのステップも 1 サンプルより短くなります。テンポを下げるか、長さを長くしてください。"},
    };
    // Each refusal names its file, has status 1, and leaves neither the output file nor the output
    // folder behind.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.arguments), kInputRefused) << c.file;
        EXPECT_EQ(err.str(), "ksynth: " + c.file + ": " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(work / "x.wav")) << c.file;
        EXPECT_FALSE(fs::exists(work / "x")) << c.file;
    }
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The cases run in order: the second reads new/a.wav, which the first wrote. A missing parent
// folder is reported whether the output is a folder or a file inside one.
TEST_F(CommandLineTest, AnOutputFolderIsMadeButNotTheFoldersAboveItOrAFilesFolder) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string shows;  // on standard error
    } cases[] = {
        {{"tone", "a.kst", "b.kst", "-o", "new/"}, kSucceeded, ""},
        {{"table", "new/a.wav", "-o", "table"}, kSucceeded, ""},
        {{"tone", "a.kst", "-o", "loud.WAV"}, kSucceeded, ""},
        {{"tone", "a.kst", "b.kst", "-o", "deep/er/"},
         kInputRefused,
         "ksynth: deep/er/: フォルダーを作成できません。 フォルダー deep がありません。\n"},
        {{"table", "new/a.wav", "-o", "deep/er"},
         kInputRefused,
         "ksynth: deep/er: フォルダーを作成できません。 フォルダー deep がありません。\n"},
        {{"render", "p.SQF", "--tone", "a.kst", "-o", "deep/er/p.wav"},
         kInputRefused,
         "ksynth: deep/er/p.wav: ファイルを保存できません。 フォルダー deep/er がありません。\n"},
        {{"random", "--seed", "1", "--count", "2", "-o", "deep/er/"},
         kInputRefused,
         "ksynth: deep/er/: フォルダーを作成できません。 フォルダー deep がありません。\n"},
        {{"mutate", "a.kst", "--seed", "1", "-o", "deep/er/a.kst"},
         kInputRefused,
         "ksynth: deep/er/a.kst: ファイルを保存できません。 フォルダー deep/er がありません。\n"},
    };
    for (const auto& c : cases) {
        // The last argument is the output, which identifies a failing case.
        EXPECT_EQ(run(c.arguments), c.status) << c.arguments.back();
        EXPECT_EQ(err.str(), c.shows);
    }
    // Only the first case wrote into `new`. The failed cases created neither `deep` nor anything
    // under it.
    EXPECT_EQ(filesUnder(work / "new"), (std::set<std::string>{"a.wav", "b.wav"}));
    // One table from one source writes its 25 files straight into the folder.
    EXPECT_EQ(filesUnder(work / "table").size(), 25u);
    EXPECT_TRUE(fs::exists(work / "loud.WAV"));
    EXPECT_FALSE(fs::exists(work / "deep"));
}

// Each form of help (option, command word, and -h or --help after a command) writes to standard
// output and exits with status 0.
TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
    const struct {
        std::vector<std::string> arguments;
        const char* shows;
    } cases[] = {
        {{"--help"}, "使い方: ksynth"},
        {{"-h"}, "render"},
        {{"help"}, "コマンドごとの説明"},
        {{"help", "tone"}, "使い方: ksynth tone"},
        {{"render", "--help"}, "--tempo"},
        {{"table", "-h"}, "ksynth table beep.wav -o tonetmp"},
        {{"help", "random"}, "使い方: ksynth random"},
        {{"mutate", "--help"}, "--count"},
        {{"--help"}, "mutate"},
        {{"tone", "-h"}, "ksynth tone - -o laser.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments), kSucceeded) << c.arguments[0];
        EXPECT_NE(out.str().find(c.shows), std::string::npos) << out.str();
        EXPECT_EQ(err.str(), "");
    }
    // The version line is exact, including the newline.
    EXPECT_EQ(run({"--version"}), kSucceeded);
    EXPECT_EQ(out.str(), "ksynth 1.1.1\n");
}

// Whether every byte of `text` is ASCII: English texts show on any terminal, the C locale's too.
bool isAscii(std::string_view text) {
    // The cast matters because char may be signed. A byte of 0x80 or more would then be negative
    // and pass a plain < 0x80 test.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Read in binary so the text compares byte for byte, line endings included.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The help of the command and of each command, one after the other.
const std::vector<std::vector<std::string>> kHelpPages = {
    {"--help"},         {"help", "tone"},   {"help", "table"}, {"help", "render"},
    {"help", "random"}, {"help", "mutate"}, {"help", "help"}};

// The Japanese pages, joined in kHelpPages order, must equal the reference text in
// KSYNTH_JAPANESE_HELP exactly. The English ones must be ASCII and contain the lines checked
// below.
TEST_F(CommandLineTest, HelpIsTheJapaneseItAlwaysWasInJapaneseAndPlainEnglishInEnglish) {
    std::string pages;
    for (const auto& arguments : kHelpPages) {
        EXPECT_EQ(run(arguments), kSucceeded);
        pages += out.str();
    }
    EXPECT_EQ(pages, fileText(KSYNTH_JAPANESE_HELP));

    // From here to the end of the test, while `english` lives, commands answer in English.
    const ksynth::testing::LanguageForTest english(text::Language::English);
    for (const auto& arguments : kHelpPages) {
        EXPECT_EQ(run(arguments), kSucceeded);
        EXPECT_TRUE(isAscii(out.str())) << out.str();
    }
    EXPECT_EQ(run({"--help"}), kSucceeded);
    EXPECT_NE(out.str().find("Usage: ksynth [options] command\n"), std::string::npos) << out.str();
    EXPECT_NE(
        out.str().find("Commands:\n  tone                    Make WAV files from tone files\n"),
        std::string::npos)
        << out.str();
    EXPECT_EQ(run({"help", "render"}), kSucceeded);
    EXPECT_NE(
        out.str().find("  --tempo <T>             Beats per minute (default: the file's tempo, "
                       "else 180)\n"),
        std::string::npos)
        << out.str();
}

// The English messages, with their values filled in, as the command prints them when the language
// is English.
TEST_F(CommandLineTest, ErrorsAndTheirPlaceholdersReadInEnglishInEnglish) {
    const ksynth::testing::LanguageForTest english(text::Language::English);
    const struct {
        std::vector<std::string> arguments;
        std::string shows;
    } cases[] = {
        {{"tone", "a.kst"},
         "ksynth: Give the output with -o.\nRun \"ksynth help tone\" to see how to use it.\n"},
        {{"help", "nope"},
         "ksynth: There is no such command: nope\nRun \"ksynth help\" to see how to use it.\n"},
        {{"tone", "a.kst", "-o", "a.kst"},
         "ksynth: The output a.kst is the same file as the input a.kst.\n"
         "Run \"ksynth help tone\" to see how to use it.\n"},
        {{"random", "--count", "0", "-o", "out/"},
         "ksynth: Give --count a whole number from 1 to 10000: 0\n"
         "Run \"ksynth help random\" to see how to use it.\n"},
        {{"tone", "a.kst", "b.kst", "-o", "deep/er/"},
         "ksynth: deep/er/: Cannot create the folder. The folder deep does not exist.\n"},
        {{"tone", "a.kst", "-o", "read-only/a.wav"},
         "ksynth: read-only/a.wav: Cannot save the file. The folder is read-only.\n"},
    };
    // Owner read and execute only, so a file cannot be created inside the folder.
    fs::create_directory(work / "read-only");
    fs::permissions(work / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments), kSucceeded);
        EXPECT_EQ(err.str(), c.shows);
    }
    // The count's placeholders stand in the other order in Japanese.
    writeText(work / "x.kst", "[Ksequence]\n");
    EXPECT_EQ(run({"tone", "a.kst", "missing.kst", "x.kst", "-o", "o/"}), kInputRefused);
    // The English summary reads "2 of 3", with the failed count first.
    EXPECT_TRUE(err.str().ends_with("ksynth: 2 of 3 inputs could not be made: missing.kst x.kst\n"))
        << err.str();
}

// An output that cannot be written is reported under the output's name. A failed render or an
// unwritable target leaves an existing file as it was.
TEST_F(CommandLineTest, AnOutputThatCannotBeWrittenIsReportedAndAnOldOneStaysWhole) {
    writeText(work / "old.wav", "old bytes");
    EXPECT_EQ(run({"render", "p.SQF", "--tone", "a.kst", "-o", "no/such/folder/x.wav"}),
              kInputRefused);
    EXPECT_TRUE(err.str().starts_with("ksynth: no/such/folder/x.wav: ファイルを保存できません。"))
        << err.str();
    // A pattern the renderer refuses leaves the old output as it was.
    Pattern backwards = pattern();
    // Step index 2 gets a negative length, and the message counts steps from one, so it names step
    // 3.
    backwards[2].length = "-8";
    ASSERT_TRUE(saveSequence(work / "bad.SQF", backwards));
    EXPECT_EQ(run({"render", "bad.SQF", "--tone", "a.kst", "-o", "old.wav"}), kInputRefused);
    EXPECT_EQ(err.str(), "ksynth: bad.SQF: ステップ 3 の長さが負の数です。\n");
    // "old bytes" is 9 bytes, so the refused render did not touch it.
    EXPECT_EQ(readAll(work / "old.wav").size(), 9u);
    // An output folder that is a file.
    EXPECT_EQ(run({"tone", "a.kst", "b.kst", "-o", "old.wav/"}), kInputRefused);
    EXPECT_TRUE(err.str().starts_with("ksynth: old.wav/: フォルダーを作成できません。"))
        << err.str();
    // A file no one may write, whoever runs the program.
    fs::permissions(work / "old.wav", fs::perms::owner_read);
    EXPECT_EQ(run({"tone", "a.kst", "-o", "old.wav"}), kInputRefused);
    // Still 9 bytes after a tone that could not replace it.
    EXPECT_EQ(readAll(work / "old.wav").size(), 9u);
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The file is read by its name's bytes, and the output in o/ keeps the same bytes. Only the
// message shows a byte that is not UTF-8 as the replacement character.
TEST_F(CommandLineTest, NamesThatAreNotUtf8AreReadByTheirBytesAndShownReadably) {
    // Names in an old Japanese code page: not UTF-8.
    const std::string tone = "\x89\xB9.kst";
    const std::string other = "\x83\x65.kst";
    ASSERT_TRUE(saveToneFile(work / tone, ToneSettings{}));
    writeText(work / other, "[Ksequence]\n");
    // One input is a sequence file, so exactly one of the two is made.
    EXPECT_EQ(run({"tone", tone, other, "-o", "o/"}), kInputRefused);
    EXPECT_EQ(filesUnder(work / "o"), std::set<std::string>{"\x89\xB9.wav"});
    EXPECT_EQ(err.str(),
              "ksynth: \uFFFDe.kst: 音色ファイルではありません。 先頭のセクションが [Ktone] "
              "ではありません。\n"
              "ksynth: 2 件のうち 1 件を作れませんでした: \uFFFDe.kst\n");
}

// A missing pattern in a batch fails alone. A tone or source that cannot be used fails the whole
// render, and the message names that file.
TEST_F(CommandLineTest, RenderRefusesMissingPatternsAndAnUnusableSourceNamingThem) {
    EXPECT_EQ(run({"render", "p.SQF", "missing.SQF", "--tone", "a.kst", "-o", "out/"}),
              kInputRefused);
    EXPECT_EQ(filesUnder(work / "out"), std::set<std::string>{"p.wav"});
    EXPECT_EQ(err.str(),
              "ksynth: missing.SQF: シーケンスファイルがありません。\n"
              "ksynth: 2 件のうち 1 件を作れませんでした: missing.SQF\n");

    writeText(work / "text.wav", "not a sound at all, just words");
    for (const auto& source : std::vector<std::vector<std::string>>{
             {"--tone", "p.SQF"}, {"--tone", "gone.kst"}, {"--source", "text.wav"}}) {
        // Builds the command with each bad tone or source in turn: a sequence given as the tone, a
        // missing tone, and a text file as the source.
        std::vector<std::string> arguments{"render", "p.SQF", source[0], source[1], "-o", "x.wav"};
        EXPECT_EQ(run(arguments), kInputRefused) << source[1];
        EXPECT_TRUE(err.str().starts_with("ksynth: " + source[1] + ": ")) << err.str();
        EXPECT_FALSE(fs::exists(work / "x.wav"));
    }
    EXPECT_TRUE(fs::is_empty(scratch));
}

// With one source the table files go straight into the folder. With several, each source gets a
// subfolder named after it.
TEST_F(CommandLineTest, TableWritesThePitchFilesIntoTheFolderOrOneFolderPerSource) {
    // Writes a.wav and b.wav into the working folder as the table sources.
    ASSERT_EQ(run({"tone", "a.kst", "b.kst", "-o", "./"}), kSucceeded);
    EXPECT_EQ(run({"table", "a.wav", "-o", "one"}), kSucceeded) << err.str();
    EXPECT_EQ(filesUnder(work / "one").size(), 25u);
    // x0.dat is the source itself.
    EXPECT_EQ(readAll(work / "one" / "x0.dat"), readAll(work / "a.wav"));
    EXPECT_EQ(run({"table", "a.wav", "b.wav", "-o", "two"}), kSucceeded) << err.str();
    // 25 files for each of the two sources.
    EXPECT_EQ(filesUnder(work / "two").size(), 50u);
    EXPECT_EQ(readAll(work / "two" / "b" / "x0.dat"), readAll(work / "b.wav"));
    // A tone file is not a WAV file, so table refuses it with the 8-bit mono message.
    EXPECT_EQ(run({"table", "a.kst", "-o", "three"}), kInputRefused);
    EXPECT_EQ(err.str(), "ksynth: a.kst: ８ビットモノラルのＷＡＶファイルしか対応していません。\n");
}

// The progress line appears only when standard error is a terminal, there is more than one input,
// and -q is absent.
TEST_F(CommandLineTest, TheProgressLineShowsOnATerminalForBatchesUnlessQuiet) {
    const struct {
        bool terminal;
        std::vector<std::string> arguments;
        bool shown;
    } cases[] = {
        {true, {"tone", "a.kst", "b.kst", "-o", "o/"}, true},
        {true, {"tone", "a.kst", "b.kst", "-o", "o/", "-q"}, false},
        {true, {"tone", "a.kst", "-o", "o/"}, false},
        {false, {"tone", "a.kst", "b.kst", "-o", "o/"}, false},
    };
    for (const auto& c : cases) {
        terminal = c.terminal;
        EXPECT_EQ(run(c.arguments), kSucceeded);
        EXPECT_EQ(err.str().find("ksynth: 2/2 b.kst") != std::string::npos, c.shown) << err.str();
        // When shown, the progress line is the only text on standard error. Otherwise standard
        // error stays empty.
        EXPECT_EQ(err.str().empty(), !c.shown) << err.str();
    }
}

// Without whead.dat, tone fails and names the missing file by its full path. table and render from
// a --source still succeed.
TEST_F(CommandLineTest, WithoutTheHeaderTemplateOnlyTheTableCanBeMade) {
    fs::remove(program / "whead.dat");
    EXPECT_EQ(run({"tone", "a.kst", "-o", "a.wav"}), kInputRefused);
    EXPECT_EQ(err.str(),
              "ksynth: " + (program / "whead.dat").string() + ": whead.dat がありません。\n");
    EXPECT_FALSE(fs::exists(work / "a.wav"));
    writeBytes(work / "s.wav", ksynth::testing::wavFile(8000, ksynth::testing::ramp(100)));
    EXPECT_EQ(run({"table", "s.wav", "-o", "t"}), kSucceeded) << err.str();
    EXPECT_EQ(run({"render", "p.SQF", "--source", "s.wav", "-o", "p.wav"}), kSucceeded);
}

// The tone file the windows' Random draws from `seed`, as the command must write it.
std::string randomToneText(std::uint64_t seed) {
    // The same draw that the windows' Random makes: default settings, no locks, and a RandomSource
    // built from `seed`.
    RandomSource random(seed);
    return toneFileText(randomTone(ToneSettings{}, ToneLocks{}, random));
}

// One mutation of `base` with no locks, from a RandomSource built from `seed`.
std::string mutatedToneText(const ToneSettings& base, std::uint64_t seed) {
    RandomSource random(seed);
    return toneFileText(mutateTone(base, ToneLocks{}, random));
}

// The seed a command drew and told on standard error.
std::string toldSeed(const std::string& err) {
    // Returns the seed only if the whole of standard error is exactly the one message that reports
    // it. Anything else returns "", which the caller asserts against.
    const std::string before = "ksynth: シード ";
    if (!err.starts_with(before)) return "";
    // The seed is the text up to the next space. If there is no space, find returns npos, substr
    // takes the rest of the text, and the exact comparison below fails.
    const std::string seed =
        err.substr(before.size(), err.find(' ', before.size()) - before.size());
    return err == before + seed + " で作りました。同じものは --seed " + seed + " で作れます。\n"
               ? seed
               : "";
}

TEST_F(CommandLineTest, RandomWritesTheTonesTheWindowsDrawFromTheSameSeeds) {
    // A given seed writes exactly the windows' draw and is not reported.
    ASSERT_EQ(run({"random", "--seed", "7", "-o", "one.kst"}), kSucceeded) << err.str();
    EXPECT_EQ(text(work / "one.kst"), randomToneText(7));
    EXPECT_EQ(err.str(), "") << "a seed that was given is not told";
    ASSERT_EQ(run({"random", "--seed", "7", "-o", "-"}), kSucceeded);
    EXPECT_EQ(out.str(), randomToneText(7));
    // An upper-case .KST extension is accepted as a tone file name.
    ASSERT_EQ(run({"random", "--seed", "7", "-o", "LOUD.KST"}), kSucceeded);
    EXPECT_EQ(text(work / "LOUD.KST"), randomToneText(7));

    // Each file of a batch is named by its own seed, the seeds counting on round 2^64.
    ASSERT_EQ(run({"random", "--count", "3", "--seed", "18446744073709551614", "-o", "many/"}),
              kSucceeded)
        << err.str();
    EXPECT_EQ(filesUnder(work / "many"),
              (std::set<std::string>{"random-18446744073709551614.kst",
                                     "random-18446744073709551615.kst", "random-0.kst"}));
    EXPECT_EQ(text(work / "many" / "random-18446744073709551615.kst"),
              randomToneText(18446744073709551615u));
    EXPECT_EQ(text(work / "many" / "random-0.kst"), randomToneText(0));

    // The same seed gives the same bytes again; different seeds give different tones.
    ASSERT_EQ(run({"random", "--count", "20", "--seed", "100", "-o", "first/"}), kSucceeded);
    ASSERT_EQ(run({"random", "--count", "20", "--seed", "100", "-o", "again/", "-q"}), kSucceeded);
    std::set<std::string> tones;
    for (const std::string& name : filesUnder(work / "first")) {
        EXPECT_EQ(text(work / "first" / name), text(work / "again" / name)) << name;
        tones.insert(text(work / "first" / name));
    }
    // The set holds 20 texts only if no two tones are equal.
    EXPECT_EQ(tones.size(), 20u);
    // What random writes, tone makes.
    EXPECT_EQ(run({"tone", "one.kst", "-o", "one.wav"}), kSucceeded) << err.str();
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The samples of a WAV file the command wrote, after its 44-byte header.
std::vector<std::uint8_t> wavSamples(const std::vector<std::uint8_t>& file) {
    // Never starts past the end: for a file shorter than 44 bytes, min gives its size and the
    // result is empty.
    return {file.begin() + std::min<std::ptrdiff_t>(44, std::ssize(file)), file.end()};
}

TEST_F(CommandLineTest, RandomOfAKindWritesItsRecipesSoundAndToneAndRenderMakeIt) {
    ASSERT_EQ(run({"random", "--kind", "laser", "--seed", "7", "-o", "laser.kst"}), kSucceeded)
        << err.str();
    // The tone that kind Laser draws from seed 7, as the command must write it.
    RandomSource seven(7);
    const ToneSettings laser = generateTone(ToneKind::Laser, seven);
    EXPECT_EQ(text(work / "laser.kst"), toneFileText(laser));

    // Each in a folder under the kind's own word and its seed, whichever word named it.
    ASSERT_EQ(run({"random", "--kind", "Coin", "--count", "2", "--seed", "5", "-o", "coins/"}),
              kSucceeded)
        << err.str();
    EXPECT_EQ(filesUnder(work / "coins"), (std::set<std::string>{"pickup-5.kst", "pickup-6.kst"}));
    RandomSource six(6);
    EXPECT_EQ(text(work / "coins" / "pickup-6.kst"),
              toneFileText(generateTone(ToneKind::Pickup, six)));

    // tone and render --tone make the extension's sound: the engine's samples, not those of the
    // same tone without it.
    ToneSettings plain = laser;
    // The same tone without its extension, to show that tone and render use the extension and do
    // not drop it.
    plain.Extension = ToneExtension{};
    ASSERT_TRUE(saveToneFile(work / "plain.kst", plain));
    ASSERT_EQ(run({"tone", "laser.kst", "plain.kst", "-o", "wav/"}), kSucceeded) << err.str();
    EXPECT_EQ(wavSamples(readAll(work / "wav" / "laser.wav")),
              synthesizeTone(toneParameters(laser)));
    EXPECT_EQ(wavSamples(readAll(work / "wav" / "plain.wav")),
              synthesizeTone(toneParameters(plain)));
    ASSERT_EQ(run({"render", "p.SQF", "--tone", "laser.kst", "-o", "laser-song.wav"}), kSucceeded)
        << err.str();
    ASSERT_EQ(run({"render", "p.SQF", "--tone", "plain.kst", "-o", "plain-song.wav"}), kSucceeded)
        << err.str();
    EXPECT_NE(readAll(work / "laser-song.wav"), readAll(work / "plain-song.wav"));

    // mutate keeps the base's extension, one step away.
    ASSERT_EQ(run({"mutate", "laser.kst", "--seed", "3", "-o", "moved.kst"}), kSucceeded);
    EXPECT_EQ(text(work / "moved.kst"), mutatedToneText(laser, 3));
    EXPECT_EQ(parseToneSettings(text(work / "moved.kst"))->Extension.Shape, laser.Extension.Shape);
}

// Each mutation file is named <base>-mutate-<seed>.kst and is one step from the same base. A base
// read from standard input has no name, so its files are mutate-<seed>.kst.
TEST_F(CommandLineTest, MutateWritesOneStepFromTheBaseForEachSeed) {
    ToneSettings bell;
    bell.BaseFreq = "1320";
    bell.Release = 300;
    ASSERT_EQ(run({"mutate", "b.kst", "--seed", "5", "--count", "3", "-o", "steps/"}), kSucceeded)
        << err.str();
    EXPECT_EQ(filesUnder(work / "steps"),
              (std::set<std::string>{"b-mutate-5.kst", "b-mutate-6.kst", "b-mutate-7.kst"}));
    for (std::uint64_t seed : {5u, 6u, 7u}) {
        EXPECT_EQ(text(work / "steps" / ("b-mutate-" + std::to_string(seed) + ".kst")),
                  mutatedToneText(bell, seed));
    }
    // A single mutation with seed 6 equals the one in the batch.
    ASSERT_EQ(run({"mutate", "b.kst", "--seed", "6", "-o", "six.kst"}), kSucceeded);
    EXPECT_EQ(text(work / "six.kst"), text(work / "steps" / "b-mutate-6.kst"));

    // A mutation of a mutation names both steps.
    ASSERT_EQ(run({"mutate", "steps/b-mutate-5.kst", "--seed", "1", "-o", "steps/"}), kSucceeded);
    EXPECT_EQ(text(work / "steps" / "b-mutate-5-mutate-1.kst"),
              mutatedToneText(*parseToneSettings(text(work / "steps" / "b-mutate-5.kst")), 1));

    // A base from standard input.
    input(text(work / "b.kst"));
    ASSERT_EQ(run({"mutate", "-", "--seed", "5", "-o", "-"}), kSucceeded) << err.str();
    EXPECT_EQ(out.str(), mutatedToneText(bell, 5));
    input(text(work / "b.kst"));
    ASSERT_EQ(run({"mutate", "-", "--seed", "5", "--count", "2", "-o", "piped/"}), kSucceeded);
    EXPECT_EQ(filesUnder(work / "piped"), (std::set<std::string>{"mutate-5.kst", "mutate-6.kst"}));
}

// Without --seed, a command reports the seed it drew, and running again with that seed gives the
// same file for both random and mutate.
TEST_F(CommandLineTest, WithoutASeedOneIsDrawnAndToldSoThatTheToneCanBeMadeAgain) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"random"}, std::vector<std::string>{"mutate", "a.kst"}}) {
        std::vector<std::string> drawn = command;
        drawn.insert(drawn.end(), {"-o", "drawn.kst"});
        ASSERT_EQ(run(drawn), kSucceeded) << err.str();
        const std::string seed = toldSeed(err.str());
        ASSERT_NE(seed, "") << err.str();
        std::vector<std::string> again = command;
        again.insert(again.end(), {"--seed", seed, "-o", "again.kst"});
        ASSERT_EQ(run(again), kSucceeded);
        EXPECT_EQ(text(work / "again.kst"), text(work / "drawn.kst")) << command[0];
    }
    // Two draws a moment apart are different seeds.
    ASSERT_EQ(run({"random", "-o", "-"}), kSucceeded);
    const std::string first = toldSeed(err.str());
    ASSERT_EQ(run({"random", "-o", "-"}), kSucceeded);
    EXPECT_NE(toldSeed(err.str()), first);
}

// "-" reads one tone file from standard input and gives the same WAV as the file itself, even when
// it follows "--".
TEST_F(CommandLineTest, ToneAndMutateReadOneToneFileFromStandardInput) {
    ASSERT_EQ(run({"tone", "b.kst", "-o", "b.wav"}), kSucceeded);
    input(text(work / "b.kst"));
    ASSERT_EQ(run({"tone", "-", "-o", "piped.wav"}), kSucceeded) << err.str();
    EXPECT_EQ(readAll(work / "piped.wav"), readAll(work / "b.wav"));
    input(text(work / "b.kst"));
    // After "--" too, "-" is standard input (a file of that name is "./-").
    ASSERT_EQ(run({"tone", "-o", "-", "--", "-"}), kSucceeded) << err.str();
    EXPECT_EQ(standardOutput(), readAll(work / "b.wav"));
    std::string largest = "[Ktone]\nHold=7\n;";
    // The string is kMaxToneFileSize - 1 bytes, padded with x after the semicolon. With the added
    // "\n" it is exactly the largest size accepted, and with "\n\n" it is one byte over and
    // refused as too large.
    largest.resize(kMaxToneFileSize - 1, 'x');
    input(largest + "\n");
    EXPECT_EQ(run({"tone", "-", "-o", "largest.wav"}), kSucceeded) << err.str();

    const std::string notATone = "音色ファイルではありません。 ";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string reason;
    } cases[] = {
        {{"tone", "-", "-o", "x.wav"},
         "",
         notATone + "先頭のセクションが [Ktone] ではありません。"},
        {{"tone", "-", "-o", "x.wav"},
         "[Ksequence]\n[Ktone]\n",
         notATone + "先頭のセクションが [Ktone] ではありません。"},
        {{"tone", "-", "-o", "x.wav"}, largest + "\n\n", notATone + "ファイルが大きすぎます。"},
        {{"mutate", "-", "-o", "x.kst"},
         "words\n",
         notATone + "先頭のセクションが [Ktone] ではありません。"},
    };
    // Each refusal names standard input as "-" and writes no output.
    for (const auto& c : cases) {
        input(c.input);
        EXPECT_EQ(run(c.arguments), kInputRefused) << c.input.size();
        EXPECT_EQ(err.str(), "ksynth: -: " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(work / "x.wav"));
        EXPECT_FALSE(fs::exists(work / "x.kst"));
    }
    EXPECT_TRUE(fs::is_empty(scratch));
}

// mutate refuses a missing base or a base that is not a tone file. random refuses a read-only
// output and leaves its content as it was.
TEST_F(CommandLineTest, MutateRefusesABaseThatIsNotAToneFileAndARandomOutputThatCannotBeWritten) {
    writeText(work / "song.kst", "[Ksequence]\n");
    writeText(work / "old.kst", "old");
    // Owner read only, so writing old.kst fails.
    fs::permissions(work / "old.kst", fs::perms::owner_read);
    const struct {
        std::vector<std::string> arguments;
        std::string shows;
    } cases[] = {
        {{"mutate", "missing.kst", "--seed", "1", "-o", "x.kst"},
         "ksynth: missing.kst: 音色ファイルがありません。\n"},
        {{"mutate", "song.kst", "--seed", "1", "-o", "x.kst"},
         "ksynth: song.kst: 音色ファイルではありません。 先頭のセクションが [Ktone] "
         "ではありません。\n"},
        {{"random", "--seed", "1", "-o", "old.kst"}, "ksynth: old.kst: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments), kInputRefused) << c.arguments[1];
        EXPECT_TRUE(err.str().starts_with(c.shows)) << err.str();
        EXPECT_FALSE(fs::exists(work / "x.kst"));
    }
    EXPECT_EQ(text(work / "old.kst"), "old");
}

// The command itself, as a shell starts it: a copy of `ksynth` beside a stand-in for the windows
// program, which writes the arguments it was started with into a file, one a line.
class CommandTest : public ::testing::Test {
protected:
    // A copy of the built command sits in `bin` next to a shell script named ksynth-windows. When
    // the command hands over to it, the script writes each of its arguments on its own line into
    // `started`.
    CommandTest() {
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::copy_file(KSYNTH_COMMAND, bin / "ksynth");
        writeText(bin / "ksynth-windows",
                  "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"" +
                      started.string() + "\"\n");
        // Makes the script executable.
        fs::permissions(bin / "ksynth-windows", fs::perms::owner_all);
        // Both files exist, so the windows' existence check accepts them.
        writeText(work / "p.SQF", "[len]\n0=4\n");
        writeText(work / "-b.kst", "[Ktone]\n");
    }

    // What a run left: status -1 when the process did not exit normally.
    struct Ended {
        int status = -1;
        std::string err;
        // Empty when the windows script never ran.
        std::optional<std::vector<std::string>> windows;  // the windows program's arguments
    };

    // Runs the command with `arguments` in the working folder, its standard output going to
    // `out`.
    Ended run(const std::vector<std::string>& arguments, const char* out = "/dev/null") {
        // Removes the previous run's record, so a run that starts no windows is not read as one.
        fs::remove(started);
        const fs::path err = folder / "err";
        std::vector<std::string> words{"ksynth"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Built before the fork, so the child only has to open, redirect and execute.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string program = (bin / "ksynth").string();
        std::vector<char*> environment = ksynth::testing::environmentPointers(m_environment);
        // After the fork the child only opens files, redirects, changes folder, executes and calls
        // _exit. _exit with 127 keeps a failed setup from running the test process's exit
        // handlers.
        const pid_t child = ::fork();
        if (child == 0) {
            // Opened without O_CREAT, so the output must already exist: /dev/null, /dev/full, or a
            // file the test created.
            const int outFd = ::open(out, O_WRONLY);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::chdir(work.c_str()) != 0 || outFd < 0 || errFd < 0 ||
                ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) {
                ::_exit(127);
            }
            ::execve(program.c_str(), argv.data(), environment.data());
            ::_exit(127);
        }
        int wait = 0;
        ::waitpid(child, &wait, 0);
        Ended ended;
        // When the windows script ran, the command had been replaced by it, so this is the
        // script's status.
        ended.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        const auto errBytes = readAll(err);
        ended.err.assign(errBytes.begin(), errBytes.end());
        // One argument per line, as the script printed them.
        if (fs::exists(started)) {
            ended.windows.emplace();
            const auto bytes = readAll(started);
            std::istringstream lines(std::string(bytes.begin(), bytes.end()));
            for (std::string line; std::getline(lines, line);) ended.windows->push_back(line);
        }
        return ended;
    }

    // Runs `script` with the shell in the working folder, "$1" naming the built command (beside
    // its shipped files, which tone needs).
    Ended shell(const std::string& script) {
        const fs::path err = folder / "err";
        std::vector<char*> environment = ksynth::testing::environmentPointers(m_environment);
        const pid_t child = ::fork();
        if (child == 0) {
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::chdir(work.c_str()) != 0 || errFd < 0 || ::dup2(errFd, STDERR_FILENO) < 0) {
                ::_exit(127);
            }
            ::execle("/bin/sh", "sh", "-c", script.c_str(), "sh", KSYNTH_COMMAND,
                     static_cast<char*>(nullptr), environment.data());
            ::_exit(127);
        }
        int wait = 0;
        ::waitpid(child, &wait, 0);
        Ended ended;
        ended.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        const auto errBytes = readAll(err);
        ended.err.assign(errBytes.begin(), errBytes.end());
        return ended;
    }

    // The command's environment: this process's, in a Japanese locale unless a test sets
    // another (setLocale).
    void setLocale(std::initializer_list<std::string_view> locale) {
        // Replaces the environment for the following runs of this test.
        m_environment = ksynth::testing::environmentWithLocale(locale);
    }

    TemporaryFolder folder;
    fs::path bin = folder / "bin";
    fs::path work = folder / "work";
    fs::path started = folder / "started";

private:
    // Japanese unless a test calls setLocale.
    std::vector<std::string> m_environment =
        ksynth::testing::environmentWithLocale({"LANG=ja_JP.UTF-8"});
};

// Only known Qt options and existing files reach the windows. A file name starting with a dash
// after "--" is passed as "./-b.kst", so the windows program cannot take it for an option.
// Anything else is a usage error, and nothing is started.
TEST_F(CommandTest, StartsTheWindowsOnlyWithQtOptionsAndFilesThatExist) {
    using Words = std::vector<std::string>;
    const struct {
        Words arguments;
        std::optional<Words> windows;  // nothing: a usage error, and no window
        std::string shows;             // the start of standard error
    } cases[] = {
        {{}, Words{}, ""},
        {{"p.SQF", "-b.kst"}, std::nullopt, "ksynth: 不明なオプションです: -b.kst\n"},
        {{"p.SQF", "--", "-b.kst"}, Words{"p.SQF", "./-b.kst"}, ""},
        {{"--", "p.SQF", "--", "-b.kst"},
         std::nullopt,
         "ksynth: 「--」というコマンドもファイルもありません。\n"},
        {{"-platform", "offscreen", "--style=fusion", "-reverse", "p.SQF"},
         Words{"-platform", "offscreen", "--style=fusion", "-reverse", "p.SQF"},
         ""},
        {{"--bogus"}, std::nullopt, "ksynth: 不明なオプションです: --bogus\n"},
        {{"-platform=offscreen"}, std::nullopt, "ksynth: 不明なオプションです: -platform="},
        {{"p.SQF", "-style"},
         std::nullopt,
         "ksynth: オプション -style の後に値を指定してください。\n"},
        {{"frobnicate"},
         std::nullopt,
         "ksynth: 「frobnicate」というコマンドもファイルもありません。\n"},
        {{"p.SQF", "--", "missing.SQF"},
         std::nullopt,
         "ksynth: 「missing.SQF」というコマンドもファイルもありません。\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& word : c.arguments) line += word + " ";
        const Ended ended = run(c.arguments);
        // Status 0 comes from the windows script, and 2 from the command's own usage error.
        EXPECT_EQ(ended.status, c.windows ? kSucceeded : kUsageError) << line << ended.err;
        EXPECT_EQ(ended.windows, c.windows) << line;
        EXPECT_TRUE(ended.err.starts_with(c.shows)) << line << ended.err;
        // Every usage error ends with the line that points to the help.
        if (!c.windows) {
            EXPECT_TRUE(ended.err.ends_with("使い方は「ksynth help」で表示します。\n")) << line;
        }
    }
}

// /dev/full takes an open but fails every write, so an answer on standard output must end with
// status 1 and a message naming "-".
TEST_F(CommandTest, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
    const std::vector<std::string> cases[] = {
        {"--help"},         {"--version"},      {"help"},
        {"help", "render"}, {"tone", "--help"}, {"random", "--seed", "1", "-o", "-"}};
    for (const auto& arguments : cases) {
        const Ended written = run(arguments, "/dev/null");
        EXPECT_EQ(written.status, kSucceeded) << arguments.back() << written.err;
        const Ended full = run(arguments, "/dev/full");
        EXPECT_EQ(full.status, kInputRefused) << arguments.back();
        EXPECT_EQ(full.err, "ksynth: -: 標準出力に書き込めません。\n") << arguments.back();
    }
}

// A random tone must pass through a pipe into tone and mutate with the same result as through
// files. With the same seeds, both ways must give identical WAV files.
TEST_F(CommandTest, ARandomToneGoesThroughAPipeIntoToneAndMutate) {
    const char* scripts[] = {
        R"("$1" random --seed 7 -o r.kst && "$1" tone r.kst -o file.wav)",
        R"("$1" random --seed 7 -o - | "$1" tone - -o piped.wav)",
        R"("$1" random --seed 7 -o - | "$1" tone - -o - > both.wav)",
        R"("$1" random --seed 7 -o - | "$1" mutate - --seed 3 -o - | "$1" tone - -o - >mutated.wav)",
        R"("$1" mutate r.kst --seed 3 -o m.kst && "$1" tone m.kst -o m.wav)",
    };
    for (const char* script : scripts) {
        const Ended ended = shell(script);
        EXPECT_EQ(ended.status, kSucceeded) << script << "\n" << ended.err;
        EXPECT_EQ(ended.err, "") << script;
    }
    // The reference is the WAV made through a file. It must be longer than the 44-byte header.
    const auto made = readAll(work / "file.wav");
    ASSERT_GT(made.size(), 44u);
    EXPECT_EQ(readAll(work / "piped.wav"), made);
    EXPECT_EQ(readAll(work / "both.wav"), made);
    EXPECT_EQ(readAll(work / "mutated.wav"), readAll(work / "m.wav"));
    // The mutation changed the sound.
    EXPECT_NE(readAll(work / "mutated.wav"), made);

    // Text that is not a tone, read from a pipe, is refused under the name "-" and creates no
    // file.
    const Ended refused = shell(R"(echo 'not a tone' | "$1" tone - -o x.wav)");
    EXPECT_EQ(refused.status, kInputRefused);
    EXPECT_EQ(
        refused.err,
        "ksynth: -: 音色ファイルではありません。 先頭のセクションが [Ktone] ではありません。\n");
    EXPECT_FALSE(fs::exists(work / "x.wav"));
}

// The command's language follows its environment. As the cases show, LC_ALL overrides LANG,
// LC_MESSAGES overrides LANG, LANGUAGE listing ja first wins over an English LANG, and C or no
// locale gives English.
TEST_F(CommandTest, SpeaksTheLanguageOfItsEnvironment) {
    const struct {
        std::initializer_list<std::string_view> locale;
        bool japanese;
    } cases[] = {
        {{"LANG=C"}, false},
        {{}, false},
        {{"LANG=ja_JP.UTF-8"}, true},
        {{"LANG=en_US.UTF-8", "LANGUAGE=ja:en"}, true},
        {{"LANG=ja_JP.UTF-8", "LC_ALL=C"}, false},
        {{"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"}, true},
    };
    std::string english;
    std::string japanese;
    {
        std::ostringstream out;
        std::ostringstream err;
        // Help needs no program folder and no input, so the reference pages are taken in this
        // process with an empty folder and no input stream.
        Environment environment{"", out, err, false, nullptr};
        runCommandLine({"--help"}, environment);
        japanese = out.str();
        const ksynth::testing::LanguageForTest inEnglish(text::Language::English);
        out.str("");
        runCommandLine({"--help"}, environment);
        english = out.str();
    }
    for (const auto& c : cases) {
        std::string line;
        for (std::string_view variable : c.locale) line += std::string(variable) + " ";
        setLocale(c.locale);
        const fs::path help = folder / "help";
        // Created empty because run opens its output without O_CREAT.
        writeText(help, "");
        EXPECT_EQ(run({"--help"}, help.c_str()).status, kSucceeded) << line;
        EXPECT_EQ(fileText(help), c.japanese ? japanese : english) << line;
        EXPECT_EQ(run({"frobnicate"}).err,
                  c.japanese ? "ksynth: 「frobnicate」というコマンドもファイルもありません。\n"
                               "使い方は「ksynth help」で表示します。\n"
                             : "ksynth: There is no command and no file named \"frobnicate\".\n"
                               "Run \"ksynth help\" to see how to use it.\n")
            << line;
    }
}

}  // namespace
}  // namespace ksynth::cli

// An interruption that comes as the command ends, before the thread that waits for signals has
// taken it, still ends the process as the signal: it is never lost to a normal exit. One core
// for the process lets the main thread run on to its end before the waiting thread runs.
TEST(Interruption, ASignalThatCameBeforeTheEndEndsTheProcessAsTheSignalWould) {
    // The statement starts a thread. The threadsafe style runs it in a freshly started copy of the
    // test program rather than a plain fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Ten rounds, because whether the waiting thread takes the signal before the main thread ends
    // depends on timing.
    for (int round = 0; round < 10; ++round) {
        // The signal is blocked on the main thread, so kill leaves it pending.
        // statusUnlessInterrupted must then end the process by SIGINT instead of returning 0, and
        // std::_Exit exits at once without the exit handlers.
        EXPECT_EXIT(
            {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(0, &one);
                ::sched_setaffinity(0, sizeof(one), &one);
                ksynth::cli::endCleanlyWhenInterrupted();
                ::kill(::getpid(), SIGINT);
                std::_Exit(ksynth::cli::statusUnlessInterrupted(0));
            },
            testing::KilledBySignal(SIGINT), "")
            << "round " << round;
    }
}
