/*
 * Tests the pitch table: pitch file names, the single-precision pitch ratio, resampling of 8-bit
 * samples centred on 127, and building 25 pitch files from one WAV source. Builds are checked to
 * copy the source header while recomputing the RIFF and data sizes, and to refuse bad sources,
 * failed writes and lock conflicts without changing an existing table. Files are staged, in any
 * number of threads, and only then committed by renaming; a rename failing part-way asks for a
 * rebuild. The helpers snapshot and entries compare a folder before and after each call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "sequencer/PitchTable.h"
#include "sequencer/Step.h"
#include "testing/FileFaults.h"
#include "testing/TemporaryFolder.h"
#include "text/NumberText.h"
#include "wav/WavFile.h"

namespace ksynth {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::canonicalHeader;
using testing::ramp;
using testing::readAll;
using testing::TemporaryFolder;
using testing::wavFile;
using testing::writeBytes;

// A source whose header carries a "fact" chunk (header length 56) and a wrong RIFF size.
Bytes factSource(const Bytes& samples) {
    // Inserting the 12-byte fact chunk at offset 36 moves the data tag and its length from 36 and
    // 40 to 48 and 52, so samples start at 56; offset 4 gets 12345, a RIFF size that fits nothing,
    // so tests can see builds recompute it.
    Bytes file = canonicalHeader(11025, 0);
    const Bytes fact = {'f', 'a', 'c', 't', 4, 0, 0, 0, 9, 0, 0, 0};
    file.insert(file.begin() + 36, fact.begin(), fact.end());
    writeLittleEndian32(file, 4, 12345);
    writeLittleEndian32(file, 52, static_cast<std::uint32_t>(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

// Every pitch file's bytes by pitch; a missing file (or a folder in its place) reads as no bytes.
std::map<int, Bytes> snapshot(const std::filesystem::path& folder) {
    std::map<int, Bytes> files;
    for (int v = kLowestPitch; v <= kHighestPitch; ++v) {
        const auto path = pitchFilePath(folder, v);
        // is_regular_file rather than exists, so a folder left where a pitch file should be
        // compares as no bytes instead of making readAll fail.
        files[v] = std::filesystem::is_regular_file(path) ? readAll(path) : Bytes{};
    }
    return files;
}

TEST(PitchFileName, WritesThePitchInPlainDecimal) {
    const std::pair<int, const char*> cases[] = {
        {-12, "x-12.dat"}, {-1, "x-1.dat"}, {0, "x0.dat"}, {1, "x1.dat"}, {12, "x12.dat"}};
    for (auto [v, name] : cases) EXPECT_EQ(pitchFileName(v), name);
    EXPECT_EQ(pitchFilePath("/opt/ks/tonetmp", -3),
              std::filesystem::path("/opt/ks/tonetmp/x-3.dat"));
}

TEST(PitchRatio, IsExactAtTheOctavesAndSinglePrecisionBetween) {
    // At whole octaves the float ratio is exact; between them the test pins the float's value
    // widened to double, which a ratio kept in double precision would not match.
    EXPECT_EQ(pitchRatio(-12), 0.5f);
    EXPECT_EQ(pitchRatio(0), 1.0f);
    EXPECT_EQ(pitchRatio(12), 2.0f);
    EXPECT_EQ(static_cast<double>(pitchRatio(1)), 1.0594631433486938);
}

TEST(ResamplePitch, MatchesGoldenSamplesOnSmallSources) {
    const Bytes mixed = {0, 100, 200, 50, 255, 30, 129};
    struct Case {
        const char* name;
        Bytes source;
        int num;
        Bytes expected;
    };
    // Octave up of {128, 129}: count is floor(1 * 2) = 2; i = 1 gives x = 0.5 and 1 * 0.5 + 2 *
    // 0.5 + 127 = 128.5, rounded to 128; the final sample is s[2 / 2] = 129. Octave down gives
    // count floor(0.5) = 0 and only s[0].
    const Case cases[] = {
        // 128.5 rounds down to the even 128, 129.5 up to 130
        {"octave up, tie to even below", {128, 129}, 12, {128, 128, 129}},
        {"octave up, tie to even above", {129, 130}, 12, {129, 130, 130}},
        {"octave down keeps only the nearest last sample", {128, 129}, -12, {128}},
        {"127.5 between extremes rounds to 128", {0, 255, 0}, 12, {0, 128, 255, 128, 0}},
        {"fifth up", mixed, 5, {0, 75, 150, 163, 51, 203, 144, 54, 129}},
        {"fifth down", mixed, -7, {0, 150, 51, 144, 129}},
        {"semitone up", mixed, 1, {0, 94, 189, 75, 209, 93, 129}},
        // the last sample repeats s[5], not s[6]: count / ratio rounds to U - 1
        {"semitone down", mixed, -1, {0, 106, 182, 87, 201, 30}},
        {"unison copies the source", mixed, 0, mixed},
    };
    for (const Case& c : cases) EXPECT_EQ(resamplePitch(c.source, c.num), c.expected) << c.name;
}

// The resampling written plainly, one division per sample, to hold the block-wise loop to.
Bytes resampledPlainly(const Bytes& s, int num) {
    // Needs at least one sample; with exactly one, last is 0, count is 0 and only the final push
    // runs.
    const std::size_t last = s.size() - 1;
    // The ratio is rounded to float and then widened, matching the single-precision lengths pinned
    // below.
    const double ratio = static_cast<float>(std::pow(2.0, num / 12.0));
    // 22050 samples an octave up: 22049 * 2 = 44098 interpolated samples plus the final one, the
    // 44099 the lengths test expects.
    const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(last) * ratio));
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) / ratio;
        // Because i < floor(last * ratio), x stays below last, so k + 1 indexes at most the final
        // sample.
        const auto k = static_cast<std::size_t>(std::floor(x));
        // The fraction is rounded to float as the ratio is.
        const double f = static_cast<float>(x - static_cast<double>(k));
        // Both neighbours are shifted by -127 before weighting by 1 - f and f, and shifted back
        // after.
        const double value = (s[k] - 127) * (1 - f) + (s[k + 1] - 127) * f + 127;
        out.push_back(static_cast<std::uint8_t>(text::roundHalfEven(value)));
    }
    // The final output is a source sample chosen by rounding count / ratio half to even, never an
    // interpolated value.
    out.push_back(s[static_cast<std::size_t>(text::roundHalfEven(count / ratio))]);
    return out;
}

TEST(ResamplePitch, MatchesThePlainResamplingAcrossManyBlocks) {
    // 3001 bytes from a fixed seed, the same every run; the top byte of each state is taken
    // because the low bits of this generator repeat over short cycles.
    Bytes noise(3001);
    std::uint32_t state = 12345;
    for (auto& sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    for (int v = kLowestPitch; v <= kHighestPitch; ++v) {
        EXPECT_EQ(resamplePitch(noise, v), resampledPlainly(noise, v)) << v;
    }
}

TEST(ResamplePitch, AOneSampleSourceGivesThatSampleAtEveryPitch) {
    for (int v = kLowestPitch; v <= kHighestPitch; ++v) {
        // One sample gives count 0 at any ratio, so the output is that sample alone.
        EXPECT_EQ(resamplePitch(Bytes{77}, v), Bytes{77}) << v;
    }
}

TEST(ResamplePitch, LengthsFollowTheSinglePrecisionRatio) {
    struct Case {
        std::size_t sourceLength;
        int num;
        std::size_t expected;
    };
    // 3119 and 1560 would be 3118 and 1559 with the ratio kept in double precision
    const Case cases[] = {{2944, 1, 3119},    {2944, -11, 1560}, {22050, -12, 11025},
                          {22050, -1, 20812}, {22050, 0, 22050}, {22050, 1, 23361},
                          {22050, 12, 44099}};
    for (const Case& c : cases) {
        EXPECT_EQ(resamplePitch(ramp(c.sourceLength), c.num).size(), c.expected)
            << c.sourceLength << " samples, pitch " << c.num;
    }
}

TEST(BuildPitchTable, WritesAllPitchesWithTheSourceHeaderAndTrueSizes) {
    TemporaryFolder folder;
    const Bytes samples = ramp(300);
    const Bytes source = factSource(samples);
    writeBytes(folder / "source.wav", source);
    const auto table = folder / "program" / "tonetmp";  // created on demand

    auto status = buildPitchTable(folder / "source.wav", table);
    ASSERT_TRUE(status) << status.error().message;
    for (int v = kLowestPitch; v <= kHighestPitch; ++v) {
        const Bytes file = readAll(pitchFilePath(table, v));
        const Bytes expected = resamplePitch(samples, v);
        // 56 header bytes plus the resampled samples, so the length also shows the fact chunk was
        // kept.
        ASSERT_EQ(file.size(), 56 + expected.size()) << v;
        // The RIFF size counts all but the tag and the size field itself; the 12345 planted in the
        // source must not survive.
        EXPECT_EQ(readLittleEndian32(file, 4), file.size() - 8) << v;
        // Offset 52 is the data length, moved there by the fact chunk.
        EXPECT_EQ(readLittleEndian32(file, 52), expected.size()) << v;
        // everything else of the header, fact chunk included, is the source's
        EXPECT_TRUE(std::equal(source.begin() + 8, source.begin() + 52, file.begin() + 8)) << v;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 56)) << v;
    }
    // x0.dat is the source with its RIFF size mended
    Bytes mended = source;
    writeLittleEndian32(mended, 4, static_cast<std::uint32_t>(source.size() - 8));
    EXPECT_EQ(readAll(pitchFilePath(table, 0)), mended);
}

TEST(BuildPitchTable, ARebuildFromAShorterSourceLeavesNoOldBytes) {
    TemporaryFolder folder;
    // A table rebuilt over a longer one must hold nothing else than a fresh build of the same
    // source, so every file must be cut to its new length.
    writeBytes(folder / "long.wav", wavFile(22050, ramp(5000)));
    writeBytes(folder / "short.wav", wavFile(22050, ramp(40)));
    ASSERT_TRUE(buildPitchTable(folder / "long.wav", folder / "table"));
    ASSERT_TRUE(buildPitchTable(folder / "short.wav", folder / "table"));
    ASSERT_TRUE(buildPitchTable(folder / "short.wav", folder / "fresh"));
    EXPECT_EQ(snapshot(folder / "table"), snapshot(folder / "fresh"));
    // 40 samples an octave up: 39 * 2 = 78 interpolated plus the final one gives 79, after a
    // 44-byte header.
    EXPECT_EQ(readAll(pitchFilePath(folder / "table", 12)).size(), 44u + 79u);
}

TEST(BuildPitchTable, ASourceThatIsOneOfThePitchFilesIsReadBeforeAnyWrite) {
    // Pitch 0 copies the samples and pitch 5 resamples them; in both the source is a file the
    // build will replace, so it must be read whole before the first write.
    for (int sourcePitch : {0, 5}) {
        TemporaryFolder folder;
        writeBytes(folder / "source.wav", factSource(ramp(1000)));
        ASSERT_TRUE(buildPitchTable(folder / "source.wav", folder / "table"));
        // the table that pitch file alone makes, built from a copy
        const auto sourcePath = pitchFilePath(folder / "table", sourcePitch);
        // The expected table is built from a copy so that it does not depend on reading a file
        // while it is being replaced.
        writeBytes(folder / "copy.wav", readAll(sourcePath));
        ASSERT_TRUE(buildPitchTable(folder / "copy.wav", folder / "expected"));

        auto status = buildPitchTable(sourcePath, folder / "table");
        ASSERT_TRUE(status) << status.error().message;
        EXPECT_EQ(snapshot(folder / "table"), snapshot(folder / "expected")) << sourcePitch;
    }
}

TEST(BuildPitchTable, RefusedSourcesLeaveTheOldTableAsItWas) {
    TemporaryFolder folder;
    writeBytes(folder / "good.wav", wavFile(8000, ramp(50)));
    ASSERT_TRUE(buildPitchTable(folder / "good.wav", folder / "table"));
    const auto before = snapshot(folder / "table");

    Bytes noTag = wavFile(8000, ramp(50));
    // Overwriting the data tag at offset 36 leaves the header with no data chunk.
    std::copy_n("DATA", 4, noTag.begin() + 36);
    Bytes empty = wavFile(8000, {});
    // within the limit, but far more than the file holds
    Bytes absurd = wavFile(8000, ramp(50));
    // Offset 40 is the data length; 3 << 20 bytes are claimed while only 50 follow.
    writeLittleEndian32(absurd, 40, 3u << 20);
    // beyond the limit and far more than the file holds: broken rather than too long
    Bytes streamed = wavFile(8000, ramp(50));
    writeLittleEndian32(streamed, 40, 0xFFFFFFFFu);
    Bytes silentRate = wavFile(0, ramp(50));
    Bytes hugeRate = wavFile(0xFFFFFFFFu, ramp(50));
    // One above kMaxSampleRate, the highest rate readPitchSource accepts below.
    Bytes aboveRates = wavFile(kMaxSampleRate + 1, ramp(50));
    // one sample more than the limit, all present in the file
    Bytes oversized = canonicalHeader(8000, kMaxPitchSourceSamples + 1);
    // The samples are all present and set to 128, so only their count can be refused.
    oversized.resize(oversized.size() + kMaxPitchSourceSamples + 1, 128);

    struct Case {
        const char* name;
        const Bytes* file;  // nothing: no file at all
        const char* inMessage;
    };
    // Each refusal must name the cause and the path and leave the snapshot unchanged, so every
    // check has to come before any pitch file is written.
    const Case cases[] = {{"missing", nullptr, "ありません"},
                          {"no data tag", &noTag, "ヘッダー"},
                          {"no samples", &empty, "音がありません"},
                          {"absurd data length", &absurd, "データの長さが正しくありません"},
                          {"streamed", &streamed, "データの長さが正しくありません"},
                          {"oversized", &oversized, "長すぎます"},
                          {"rate 0", &silentRate, "サンプリング周波数 (0)"},
                          {"rate 2^32 - 1", &hugeRate, "サンプリング周波数 (4294967295)"},
                          {"rate 384001", &aboveRates, "サンプリング周波数 (384001)"},
                          {"pipe", nullptr, "通常のファイルではありません"},
                          {"folder", nullptr, "フォルダーです"}};
    for (const Case& c : cases) {
        const auto path = folder / (std::string(c.name) + ".wav");
        if (c.file) writeBytes(path, *c.file);
        // A named pipe is not a regular file, and opening one for reading waits for a writer, so
        // it has to be refused from its type.
        if (c.name == std::string("pipe")) ::mkfifo(path.c_str(), 0644);
        if (c.name == std::string("folder")) std::filesystem::create_directory(path);
        auto status = buildPitchTable(path, folder / "table");
        ASSERT_FALSE(status) << c.name;
        EXPECT_NE(status.error().message.find(c.inMessage), std::string::npos)
            << c.name << ": " << status.error().message;
        EXPECT_NE(status.error().message.find(path.string()), std::string::npos) << c.name;
        EXPECT_EQ(snapshot(folder / "table"), before) << c.name;
    }
}

TEST(ReadPitchSource, AcceptsASourceOfExactlyTheLimit) {
    TemporaryFolder folder;
    Bytes file = canonicalHeader(44100, kMaxPitchSourceSamples);
    file.resize(file.size() + kMaxPitchSourceSamples, 200);
    writeBytes(folder / "limit.wav", file);
    auto source = readPitchSource(folder / "limit.wav");
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->Samples.size(), kMaxPitchSourceSamples);
    EXPECT_EQ(source->Header.Bytes.size(), 44u);
}

TEST(ReadPitchSource, TakesTheWholeRangeOfSampleRates) {
    TemporaryFolder folder;
    for (std::uint32_t rate : {1u, kMaxSampleRate}) {
        writeBytes(folder / "a.wav", wavFile(rate, ramp(5)));
        auto source = readPitchSource(folder / "a.wav");
        ASSERT_TRUE(source) << rate << ": " << source.error().message;
        EXPECT_EQ(source->Samples, ramp(5));
    }
}

// Counts every entry, staged and lock files included, so it shows files a failed build leaves
// behind.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Sizes of the pitch files made from the 16 000-sample source below, in bytes: x10.dat 28 551,
// x11.dat 30 247, x12.dat 32 043; together 436 702, in 118 pages of 4 KiB.
constexpr std::size_t kLongSource = 16000;

TEST(BuildPitchTable, AFailedWriteLeavesTheOldTableWholeAndNoFileBehind) {
    TemporaryFolder folder;
    writeBytes(folder / "old.wav", wavFile(8000, ramp(20)));
    writeBytes(folder / "new.wav", wavFile(8000, ramp(kLongSource)));
    struct Case {
        const char* what;
        std::filesystem::path table;
        std::function<void()> prepare;       // breaks the disk or the table
        std::size_t sizeLimit;               // bytes a file may hold; 0 for none
        std::vector<const char*> inMessage;  // the message holds these
    };
    std::filesystem::create_directories(folder / "small disk");
    // A 256 KiB file system at that folder; whether it could be mounted is checked below.
    testing::SmallFileSystem smallDisk(folder / "small disk", 256 * 1024);
    std::vector<Case> cases = {
        {"a folder in place of x3.dat",
         folder / "folder in place",
         [&] {
             // x3.dat becomes a folder with something inside, so no file can be renamed over it.
             const auto x3 = pitchFilePath(folder / "folder in place", 3);
             std::filesystem::remove(x3);
             std::filesystem::create_directories(x3 / "inside");
         },
         0,
         {"x3.dat", "同じ名前のフォルダーがあります。"}},
        // x-12.dat .. x10.dat fit, x11.dat does not: a disk that fills up part-way.
        {"a file size limit",
         folder / "limited",
         [] {},
         29000,
         {"x11.dat", "ファイルが大きすぎます。"}},
    };
    if (smallDisk.mounted()) {
        // The old table takes 25 pages of 64; the new one needs 118.
        cases.push_back({"a full disk",
                         folder / "small disk" / "tonetmp",
                         [] {},
                         0,
                         {"ディスクに空きがありません。"}});
    } else {
        std::cout << "Only root mounts the small disk; the size limit stands in for it.\n";
    }
    for (const Case& c : cases) {
        // Each case starts from a fresh old table built from the 20-sample source, then damages
        // the disk or the table.
        ASSERT_TRUE(buildPitchTable(folder / "old.wav", c.table)) << c.what;
        c.prepare();
        const auto old = snapshot(c.table);
        const std::size_t before = entries(c.table);
        // The size limit is held only around the build: reset ends it before the snapshot and the
        // checks.
        std::optional<testing::FileSizeLimit> limit;
        if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
        Status status = buildPitchTable(folder / "new.wav", c.table);
        limit.reset();
        ASSERT_FALSE(status) << c.what;
        for (const char* part : c.inMessage) {
            EXPECT_NE(status.error().message.find(part), std::string::npos)
                << c.what << ": " << status.error().message;
        }
        EXPECT_EQ(snapshot(c.table), old) << c.what;
        // An unchanged entry count shows that staged files were removed after the failure.
        EXPECT_EQ(entries(c.table), before) << c.what;
    }
}

TEST(StagePitchTable, AnyNumberOfThreadsStagesTheFilesOfOneThread) {
    TemporaryFolder folder;
    writeBytes(folder / "source.wav", factSource(ramp(kLongSource)));
    auto source = readPitchSource(folder / "source.wav");
    ASSERT_TRUE(source) << source.error().message;
    std::map<int, Bytes> alone;
    // 0 and 64 threads, more than the 25 pitches, must give the same files as one thread; 1 stays
    // first so that alone is recorded before any comparison.
    for (unsigned threads : {1u, 0u, 2u, 7u, 25u, 64u}) {
        const auto table = folder / ("table" + std::to_string(threads));
        std::filesystem::create_directories(table);
        auto staged = stagePitchTable(*source, table, threads);
        ASSERT_TRUE(staged) << threads << ": " << staged.error().message;
        ASSERT_EQ(staged->size(), 25u) << threads;
        for (int v = kLowestPitch; v <= kHighestPitch; ++v) {
            // Staged files come back in pitch order from the lowest, whatever order the threads
            // finished in.
            EXPECT_EQ(staged.value()[static_cast<std::size_t>(v - kLowestPitch)].path(),
                      pitchFilePath(table, v))
                << threads;
        }
        // Nothing is in place until the commit renames the staged files.
        ASSERT_TRUE(commitPitchTable(staged.value())) << threads;
        if (threads == 1) alone = snapshot(table);
        EXPECT_EQ(snapshot(table), alone) << threads;
        EXPECT_EQ(entries(table), 25u) << threads;
    }
}

TEST(StagePitchTable, ReportsTheLowestPitchThatFailedWhateverTheThreads) {
    TemporaryFolder folder;
    writeBytes(folder / "source.wav", wavFile(8000, ramp(kLongSource)));
    auto source = readPitchSource(folder / "source.wav");
    ASSERT_TRUE(source) << source.error().message;
    for (unsigned threads : {1u, 2u, 8u}) {
        const auto table = folder / ("table" + std::to_string(threads));
        // x7.dat is taken before x3.dat, the longest pitches coming first
        for (int v : {3, 7}) std::filesystem::create_directories(pitchFilePath(table, v) / "in");
        // With x3 and x7 both blocked, the error must name x3, the lowest pitch that failed, even
        // when x7 failed first.
        auto staged = stagePitchTable(*source, table, threads);
        ASSERT_FALSE(staged) << threads;
        EXPECT_NE(staged.error().message.find("x3.dat"), std::string::npos)
            << threads << ": " << staged.error().message;
        // the two folders, and no file staged for the other pitches
        EXPECT_EQ(entries(table), 2u) << threads;
    }
}

TEST(BuildPitchTable, ARenameRefusedAfterTheFirstSaysToBuildTheTableAgain) {
    TemporaryFolder folder;
    writeBytes(folder / "old.wav", wavFile(8000, ramp(20)));
    ASSERT_TRUE(buildPitchTable(folder / "old.wav", folder / "table"));
    writeBytes(folder / "new.wav", wavFile(8000, ramp(60)));
    ASSERT_TRUE(buildPitchTable(folder / "new.wav", folder / "expected"));
    const auto old = snapshot(folder / "table");
    const auto expected = snapshot(folder / "expected");

    auto source = readPitchSource(folder / "new.wav");
    ASSERT_TRUE(source);
    // Staging each pitch by hand with one shared buffer leaves all 25 files written and none yet
    // renamed into place.
    std::vector<files::StagedFile> staged;
    std::vector<std::uint8_t> buffer;
    for (int v = kLowestPitch; v <= kHighestPitch; ++v) {
        auto file = stagePitchFile(*source, v, folder / "table", buffer);
        ASSERT_TRUE(file) << file.error().message;
        staged.push_back(std::move(file).value());
    }
    // Made a folder after the files were written: its rename fails, part-way through.
    std::filesystem::remove(pitchFilePath(folder / "table", 5));
    std::filesystem::create_directories(pitchFilePath(folder / "table", 5) / "inside");
    // The commit renames from the lowest pitch: below 5 the new files are in place, 5 stays a
    // folder, above 5 the old files remain, and the message asks for a rebuild.
    Status status = commitPitchTable(staged);
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("x5.dat"), std::string::npos);
    EXPECT_NE(status.error().message.find("もう一度作り直してください。"), std::string::npos);
    const auto after = snapshot(folder / "table");
    for (int v = kLowestPitch; v < 5; ++v) EXPECT_EQ(after.at(v), expected.at(v)) << v;
    for (int v = 6; v <= kHighestPitch; ++v) EXPECT_EQ(after.at(v), old.at(v)) << v;
    // 24 pitch files and the folder at x5.dat: no staged file is left over.
    EXPECT_EQ(entries(folder / "table"), 25u);
}

// Waits up to ten seconds for `condition`; whether it came.
bool eventually(const std::function<bool()>& condition) {
    // Polls once a millisecond, at most 10000 times, then checks once more so a condition met on
    // the last wait still counts.
    for (int waited = 0; waited < 10000 && !condition(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

TEST(BuildPitchTable, AnotherBuildHoldingTheFolderRefusesTheBuildOrMakesItWait) {
    TemporaryFolder folder;
    writeBytes(folder / "old.wav", wavFile(8000, ramp(30)));
    writeBytes(folder / "new.wav", wavFile(8000, ramp(90)));
    ASSERT_TRUE(buildPitchTable(folder / "new.wav", folder / "expected"));
    ASSERT_TRUE(buildPitchTable(folder / "old.wav", folder / "table"));
    const auto old = snapshot(folder / "table");
    auto held = files::lockFolder(folder / "table", kPitchTableLockName, {});
    // The outer check is that locking did not fail, the inner that a lock is held.
    ASSERT_TRUE(held && held->has_value());

    // Without a callback, a held folder refuses the build at once with this whole message.
    Status refused = buildPitchTable(folder / "new.wav", folder / "table");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "音程表を作れません。\n" + (folder / "table").string() +
                  "\nほかの ksynth がこのフォルダーに音程表を作っています。終わってから、もう一度"
                  "試してください。");
    EXPECT_EQ(snapshot(folder / "table"), old);

    std::atomic<int> told{0};
    Status waited = success();
    std::thread build(
        [&] { waited = buildPitchTable(folder / "new.wav", folder / "table", [&] { ++told; }); });
    EXPECT_TRUE(eventually([&] { return told > 0; }));
    EXPECT_EQ(snapshot(folder / "table"), old);
    // Assigning an empty optional destroys the held lock, releasing the folder so the waiting
    // build goes on.
    held = std::optional<files::FolderLock>();  // the other build ends
    build.join();
    ASSERT_TRUE(waited) << waited.error().message;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(snapshot(folder / "table"), snapshot(folder / "expected"));
    EXPECT_EQ(entries(folder / "table"), 25u);  // the lock file went with its build
}

// Two builds of one folder started together, again and again: every time all 25 files come
// from one of the two sources. On a small file system in memory, where nothing waits for a disk,
// their renames come close enough to mix.
TEST(BuildPitchTable, TwoBuildsRacingIntoOneFolderLeaveOneWholeTable) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "memory");
    testing::SmallFileSystem memory(folder / "memory", 16u << 20);
    const auto race = folder / "memory" / "race";
    // The second source is the first reversed, so the two tables differ at every pitch and any
    // mixing shows.
    Bytes reversed = ramp(3000);
    std::reverse(reversed.begin(), reversed.end());
    writeBytes(folder / "a.wav", wavFile(8000, ramp(3000)));
    writeBytes(folder / "b.wav", wavFile(8000, reversed));
    ASSERT_TRUE(buildPitchTable(folder / "a.wav", folder / "a"));
    ASSERT_TRUE(buildPitchTable(folder / "b.wav", folder / "b"));
    const auto tableA = snapshot(folder / "a");
    const auto tableB = snapshot(folder / "b");
    for (int round = 0; round < 20; ++round) {
        Status second = success();
        // Both builds pass a callback, so each waits for the other's lock instead of being
        // refused, and both must succeed.
        std::thread other([&] { second = buildPitchTable(folder / "b.wav", race, [] {}); });
        Status first = buildPitchTable(folder / "a.wav", race, [] {});
        other.join();
        ASSERT_TRUE(first) << first.error().message;
        ASSERT_TRUE(second) << second.error().message;
        const auto table = snapshot(race);
        // A table with files from both sources would match neither.
        ASSERT_TRUE(table == tableA || table == tableB) << "round " << round;
    }
    EXPECT_EQ(entries(race), 25u);
}

}  // namespace
}  // namespace ksynth
