#include "sequencer/Renderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "sequencer/PitchTable.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"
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

// A pattern of switched-off steps of length 0, pitch 0.
Pattern silentPattern() {
    Pattern pattern;
    for (Step& step : pattern) step = Step{0, "0", 0};
    return pattern;
}

// The pattern a new sequence starts with.
Pattern initialPattern() {
    const std::int16_t pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0, -2, 2, 12, 7};
    const char* lengths[] = {"8", "8", "8",  "8",  "16", "16", "8", "8",
                             "8", "8", "16", "16", "16", "16", "16"};
    Pattern pattern;
    for (int i = 0; i < kStepCount; ++i) {
        pattern[i] = Step{pitches[i], lengths[i], static_cast<std::int16_t>(i <= 10 ? 1 : 0)};
    }
    return pattern;
}

TEST(ReadTempo, TakesTheLeadingNumberAndRefusesNoPositiveFiniteTempo) {
    const std::pair<const char*, double> accepted[] = {
        {"180", 180}, {" 90.5", 90.5}, {"120bpm", 120}, {"1e-3", 0.001}};
    for (auto [text, tempo] : accepted) {
        auto read = readTempo(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(*read, tempo) << text;
    }
    for (const char* text : {"", "abc", "0", "-5", "0.0", "1e999", "-1e999"}) {
        auto read = readTempo(text);
        ASSERT_FALSE(read) << text;
        EXPECT_NE(read.error().message.find("テンポ"), std::string::npos) << text;
    }
    // One too large names the box by its caption.
    EXPECT_EQ(readTempo("1e999").error().message.rfind("Tempo", 0), 0u);
}

TEST(HelpPage, CallsThePitchTableAsTheMessagesDo) {
    const auto page = readAll(KSYNTH_HELP_PAGE);
    const std::string text(page.begin(), page.end());
    EXPECT_NE(text.find("音程表"), std::string::npos);
    EXPECT_EQ(text.find("音程テーブル"), std::string::npos);
}

TEST(StepSampleCounts, FollowTheLengthRateAndTempo) {
    struct Case {
        const char* length;
        std::int16_t enabled;
        std::uint32_t rate;
        double tempo;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"8", 1, 22050, 180, 7350},    // one beat
        {"16", 1, 22050, 180, 14700},  // two beats
        {"8", 1, 44100, 180, 14700},   // twice the rate
        {"8", 1, 8000, 180, 2666},     // rounded down from 2666.67
        {"8", 2, 22050, 180, 14700},   // greyed counts twice
        {"99", 0, 22050, 180, 0},      // switched off
        {"-4", 0, 22050, 180, 0},      // switched off: its length is not looked at
        {"beat", 1, 22050, 180, 0},    // no number is 0
        {"8th", 1, 22050, 180, 7350},  // the leading number counts
        {"0.7", 1, 8000, 7, 6000},     // 5999 if rate * 7.5 / tempo were taken first
        {"3", 1, 8000, 14.4, 12500},   // 12499 if the tempo divided before the 7.5
        {"0", 1, 44100, 180, 0},
    };
    for (const Case& c : cases) {
        Pattern pattern = silentPattern();
        pattern[6] = Step{0, c.length, c.enabled};
        auto counts = stepSampleCounts(pattern, c.tempo, c.rate);
        ASSERT_TRUE(counts) << c.length;
        StepCounts expected{};
        expected[6] = c.expected;
        EXPECT_EQ(*counts, expected) << c.length << " at " << c.rate << "/s, tempo " << c.tempo;
    }
}

TEST(StepSampleCounts, RefusesNegativeLengthsAndCountsBeyond32Bits) {
    Pattern negative = silentPattern();
    negative[3] = Step{0, "-8", 1};
    auto refused = stepSampleCounts(negative, 180, 22050);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "ステップ 4 の長さが負の数です。");

    Pattern huge = silentPattern();
    huge[0] = Step{0, "1e9", 1};
    refused = stepSampleCounts(huge, 180, 44100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "ステップ 1 が長すぎます。");

    // 2^31 - 1 fits, one more does not: 1 * 8 * 7.5 / tempo with tempo 60 / (2^31 - 1)
    Pattern largest = silentPattern();
    largest[0] = Step{0, "2147483647", 1};
    EXPECT_TRUE(stepSampleCounts(largest, 60, 8));
    largest[0].length = "2147483648";
    EXPECT_FALSE(stepSampleCounts(largest, 60, 8));

    // each step fits, their sum does not
    Pattern many = silentPattern();
    for (Step& step : many) step = Step{0, "200000000", 1};
    refused = stepSampleCounts(many, 60, 8);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("全体"), std::string::npos);
}

TEST(StepSampleCounts, NamesTheRefusedStepByTheNumberTheUserCountsInEitherLanguage) {
    const double endless = std::numeric_limits<double>::infinity();
    const struct {
        int index;
        const char* length;
        double tempo;
        const char* japanese;
        const char* english;
    } cases[] = {
        {3, "-8", 180, "ステップ 4 の長さが負の数です。", "The length of step 4 is negative."},
        {0, "1e9", 180, "ステップ 1 が長すぎます。", "Step 1 is too long."},
        // An endless length at an endless tempo is no number of samples at all.
        {14, "1e999", endless, "ステップ 15 の長さが正しくありません。",
         "The length of step 15 is not valid."},
    };
    for (const auto& c : cases) {
        Pattern pattern = silentPattern();
        pattern[c.index] = Step{0, c.length, 1};
        auto refused = stepSampleCounts(pattern, c.tempo, 44100);
        ASSERT_FALSE(refused) << c.english;
        EXPECT_EQ(refused.error().message, c.japanese);
        const testing::LanguageForTest english(text::Language::English);
        refused = stepSampleCounts(pattern, c.tempo, 44100);
        ASSERT_FALSE(refused) << c.english;
        EXPECT_EQ(refused.error().message, c.english);
    }
}

TEST(StepSampleCounts, RefusesATempoAtWhichNoStepThatShouldSoundLastsOneSample) {
    const std::string message =
        "どのステップも 1 サンプルより短くなります。テンポを下げるか、長さを長くしてください。";
    Pattern pattern = silentPattern();
    pattern[4] = Step{0, "8", 1};
    pattern[9] = Step{0, "16", 2};
    for (double tempo : {1e308, 1e15, 22050 * 7.5 * 16 + 1}) {
        auto refused = stepSampleCounts(pattern, tempo, 22050);
        ASSERT_FALSE(refused) << tempo;
        EXPECT_EQ(refused.error().message, message) << tempo;
    }
    // One step of a sample (counted twice for its greyed box) is a sound.
    auto one = stepSampleCounts(pattern, 22050 * 7.5 * 16, 22050);
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ((*one)[4], 0);
    EXPECT_EQ((*one)[9], 2);
    // Nothing that should sound: the header alone, as at any tempo.
    Pattern quiet = silentPattern();
    quiet[3] = Step{0, "8", 0};
    quiet[5] = Step{0, "0", 1};
    EXPECT_TRUE(stepSampleCounts(quiet, 1e308, 22050));
}

// A pitch folder with pitch files at `rate`, each a canonical WAV file of the given samples.
struct PitchFolder {
    TemporaryFolder folder;
    std::filesystem::path path() const { return folder.path(); }
    void write(int v, std::uint32_t rate, const Bytes& samples) const {
        writeBytes(pitchFilePath(path(), v), wavFile(rate, samples));
    }
};

TEST(RenderPattern, MatchesGoldenBytesOnASmallTable) {
    PitchFolder table;
    // at 8 samples per second and tempo 60 a step of length 1 is one sample
    table.write(0, 8, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    table.write(-2, 8, {50, 51, 52});
    table.write(5, 8, {60, 61, 62, 63, 64, 65, 66});
    Pattern pattern = silentPattern();
    pattern[0] = Step{0, "8", 1};   // 8 of x0.dat's 10 samples
    pattern[1] = Step{-2, "4", 1};  // 3 samples, then silence
    pattern[2] = Step{7, "8", 0};   // off: x7.dat is never needed
    pattern[3] = Step{5, "4", 2};   // greyed: 8 samples of a 7-sample file end in one 128
    pattern[4] = Step{9, "0", 1};   // on but empty: x9.dat is never needed

    auto rendered = renderPattern(pattern, "60", table.path());
    ASSERT_TRUE(rendered) << rendered.error().message;
    const Bytes samples = {10, 11,  12, 13, 14, 15, 16, 17, 50, 51,
                           52, 128, 60, 61, 62, 63, 64, 65, 66, 128};
    Bytes expected = canonicalHeader(8, static_cast<std::uint32_t>(samples.size()));
    expected.insert(expected.end(), samples.begin(), samples.end());
    EXPECT_EQ(*rendered, expected);
}

TEST(RenderPattern, UsesXZeroHeaderAndRateAndReadsOtherFilesAtItsHeaderLength) {
    PitchFolder table;
    // x0.dat with a fact chunk (header length 56) and its rate in bytes 24..27
    Bytes x0 = canonicalHeader(16, 0);
    const Bytes fact = {'f', 'a', 'c', 't', 4, 0, 0, 0, 9, 0, 0, 0};
    x0.insert(x0.begin() + 36, fact.begin(), fact.end());
    const Bytes samples = {1, 2, 3};
    x0.insert(x0.end(), samples.begin(), samples.end());
    writeBytes(pitchFilePath(table.path(), 0), x0);
    // x3.dat has another rate and a 44-byte header: its samples are read from offset 56
    table.write(3, 44100, ramp(20));
    Pattern pattern = silentPattern();
    pattern[0] = Step{3, "2", 1};  // 2 * 16 * 7.5 / 60 = 4 samples

    auto rendered = renderPattern(pattern, "60", table.path());
    ASSERT_TRUE(rendered) << rendered.error().message;
    ASSERT_EQ(rendered->size(), 60u);
    EXPECT_TRUE(std::equal(x0.begin() + 8, x0.begin() + 52, rendered->begin() + 8));
    EXPECT_EQ(readLittleEndian32(*rendered, 4), 52u);
    EXPECT_EQ(readLittleEndian32(*rendered, 52), 4u);
    const Bytes x3 = ramp(20);
    EXPECT_TRUE(std::equal(x3.begin() + 12, x3.begin() + 16, rendered->begin() + 56));
}

TEST(RenderPattern, TheInitialPatternAtTempo180MakesThe102900SampleFile) {
    TemporaryFolder folder;
    const Bytes source = ramp(22050);
    writeBytes(folder / "source.wav", wavFile(22050, source));
    ASSERT_TRUE(buildPitchTable(folder / "source.wav", folder / "tonetmp"));

    auto plan = planRender(initialPattern(), "180", folder / "tonetmp");
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->SampleRate, 22050u);
    EXPECT_EQ(plan->Counts, (StepCounts{7350, 7350, 7350, 7350, 14700, 14700, 7350, 7350, 7350,
                                        7350, 14700, 0, 0, 0, 0}));
    EXPECT_EQ(plan->Total, 102900);

    auto rendered = renderPattern(initialPattern(), "180", folder / "tonetmp");
    ASSERT_TRUE(rendered) << rendered.error().message;
    ASSERT_EQ(rendered->size(), 44u + 102900u);
    EXPECT_EQ(readLittleEndian32(*rendered, 4), rendered->size() - 8);
    EXPECT_EQ(readLittleEndian32(*rendered, 40), 102900u);
    // step 5 (pitch 0, length 16) begins after four steps of 7350 and is the source's start
    const auto step5 = rendered->begin() + 44 + 4 * 7350;
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 14700, step5));
}

TEST(RenderPattern, NothingToPlayGivesTheHeaderAlone) {
    PitchFolder table;
    table.write(0, 22050, ramp(100));
    Pattern allOff = initialPattern();
    for (Step& step : allOff) step.enabled = 0;
    Pattern allEmpty = initialPattern();
    for (Step& step : allEmpty) step.length = "0";
    for (const Pattern& pattern : {allOff, allEmpty}) {
        auto rendered = renderPattern(pattern, "180", table.path());
        ASSERT_TRUE(rendered) << rendered.error().message;
        EXPECT_EQ(*rendered, canonicalHeader(22050, 0));
    }
}

TEST(RenderPattern, RefusalsNameWhatIsWrong) {
    PitchFolder table;
    Pattern pattern = silentPattern();
    pattern[2] = Step{-5, "8", 1};

    auto noReference = renderPattern(pattern, "180", table.path());
    ASSERT_FALSE(noReference);
    EXPECT_NE(noReference.error().message.find("x0.dat"), std::string::npos);
    // The help page's word for the pitch table, so a user can look the message up there.
    EXPECT_NE(noReference.error().message.find("音程表"), std::string::npos);

    table.write(0, 22050, ramp(100));
    auto noPitch = renderPattern(pattern, "180", table.path());
    ASSERT_FALSE(noPitch);
    EXPECT_NE(noPitch.error().message.find(pitchFilePath(table.path(), -5).string()),
              std::string::npos);

    auto noTempo = renderPattern(pattern, "fast", table.path());
    ASSERT_FALSE(noTempo);
    EXPECT_NE(noTempo.error().message.find("テンポ"), std::string::npos);

    pattern[2].length = "-1";
    auto negative = renderPattern(pattern, "180", table.path());
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error().message, "ステップ 3 の長さが負の数です。");

    writeBytes(pitchFilePath(table.path(), 0), Bytes{'n', 'o', 'p', 'e'});
    EXPECT_FALSE(renderPattern(silentPattern(), "180", table.path()));
}

TEST(PlanRender, RefusesAReferenceWhoseSampleRateIsNoSound) {
    PitchFolder table;
    Pattern pattern = silentPattern();
    pattern[0] = Step{0, "24", 1};  // one sample at 1 sample per second
    for (std::uint32_t rate : {0u, kMaxSampleRate + 1, 0xFFFFFFFFu}) {
        table.write(0, rate, ramp(10));
        auto plan = planRender(pattern, "180", table.path());
        ASSERT_FALSE(plan) << rate;
        EXPECT_EQ(plan.error().message, "WAV ファイルのサンプリング周波数 (" +
                                            std::to_string(rate) +
                                            ") が正しくありません。音として扱えるのは 1 から "
                                            "384000 までです。\n" +
                                            pitchFilePath(table.path(), 0).string());
    }
    for (std::uint32_t rate : {1u, kMaxSampleRate}) {
        table.write(0, rate, ramp(10));
        auto plan = planRender(pattern, "180", table.path());
        ASSERT_TRUE(plan) << rate;
        EXPECT_EQ(plan->SampleRate, rate);
    }
}

// `count` samples that repeat at no power of two, so a chunk read from the wrong offset shows.
Bytes noise(std::size_t count, std::uint32_t seed) {
    Bytes samples(count);
    for (std::uint8_t& sample : samples) {
        seed = seed * 1103515245u + 12345u;
        sample = static_cast<std::uint8_t>(seed >> 16);
    }
    return samples;
}

// The render of `pattern` at 8 samples per second and tempo 60 (a length of 1 is one sample),
// built byte by byte from the rule: each counted step holds its pitch file's byte 44 + p while
// the file lasts and 128 after it.
Bytes expectedRender(const PitchFolder& table, const Pattern& pattern) {
    Bytes samples;
    for (const Step& step : pattern) {
        if (!switchedOn(step)) continue;
        const auto count = static_cast<std::size_t>(std::stoll(step.length) * step.enabled);
        if (count == 0) continue;
        const Bytes file = readAll(pitchFilePath(table.path(), step.pitch));
        for (std::size_t p = 0; p < count; ++p) {
            samples.push_back(44 + p < file.size() ? file[44 + p] : 128);
        }
    }
    Bytes expected = canonicalHeader(8, static_cast<std::uint32_t>(samples.size()));
    expected.insert(expected.end(), samples.begin(), samples.end());
    return expected;
}

std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(RenderToFile, WritesTheSameBytesAsTheRuleAcrossChunkBoundaries) {
    PitchFolder table;
    table.write(0, 8, noise(65536, 1));    // ends exactly at a chunk boundary
    table.write(1, 8, noise(70000, 2));    // ends inside the second chunk
    table.write(-1, 8, noise(200000, 3));  // longer than three chunks
    table.write(2, 8, noise(10, 4));
    const std::vector<std::vector<Step>> patterns = {
        {{1, "65536", 1}, {1, "65537", 1}},  // cut, reading across a boundary
        {{0, "200000", 1}},                  // padding after a file that fills a chunk
        {{1, "100000", 2}},                  // greyed: padding from mid-chunk on
        {{-1, "150000", 1}, {2, "3", 1}},    // a long cut, then a short one
        {{2, "5", 1}, {-1, "99999", 0}, {-1, "131072", 1}, {2, "70000", 1}, {1, "0", 1}},
        // one short file read by several steps: cut, padded, greyed
        {{2, "5", 1}, {2, "12", 1}, {-1, "7", 1}, {2, "3", 2}},
        // steps of one file reading a chunk at most, then one reading past it
        {{0, "65536", 1}, {0, "7", 1}, {1, "65536", 1}, {1, "65537", 1}, {0, "1", 1}},
    };
    const std::filesystem::path output = table.path() / "out.wav";
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        Pattern pattern = silentPattern();
        std::copy(patterns[k].begin(), patterns[k].end(), pattern.begin());
        const Bytes expected = expectedRender(table, pattern);

        auto plan = planRender(pattern, "60", table.path());
        ASSERT_TRUE(plan) << plan.error().message;
        ASSERT_TRUE(renderToFile(*plan, output)) << "pattern " << k;
        EXPECT_TRUE(readAll(output) == expected) << "pattern " << k;
        auto inMemory = renderPattern(pattern, "60", table.path());
        ASSERT_TRUE(inMemory) << inMemory.error().message;
        EXPECT_TRUE(*inMemory == expected) << "pattern " << k;
    }
}

// A sink that takes `accepted` appends, then fails; it records what it took.
struct FailingSink final : files::ByteSink {
    explicit FailingSink(int accepted) : accepted(accepted) {}
    Status append(std::span<const std::uint8_t> bytes) override {
        ++calls;
        if (calls > accepted) return Error{"sink full"};
        taken.insert(taken.end(), bytes.begin(), bytes.end());
        return success();
    }
    int accepted;
    int calls = 0;
    Bytes taken;
};

TEST(WriteRender, StopsAtTheFirstFailureOfItsSink) {
    PitchFolder table;
    table.write(0, 8, noise(300000, 5));
    Pattern pattern = silentPattern();
    pattern[0] = Step{0, "300000", 1};
    auto plan = planRender(pattern, "60", table.path());
    ASSERT_TRUE(plan) << plan.error().message;

    FailingSink sink(2);  // two chunks of 64 KiB, the first beginning with the header
    Status written = writeRender(*plan, sink);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "sink full");
    EXPECT_EQ(sink.calls, 3);
    EXPECT_EQ(sink.taken.size(), 2u * 64 * 1024);
}

TEST(RenderToFile, ReadsThePitchFilesOpenedWhilePlanningAndKeepsTheOldFileWholeOnFailure) {
    PitchFolder table;
    table.write(0, 8, noise(100, 6));
    table.write(4, 8, noise(100, 7));
    Pattern pattern = silentPattern();
    pattern[0] = Step{0, "150000", 1};
    pattern[1] = Step{4, "8", 1};
    auto expected = renderPattern(pattern, "60", table.path());
    ASSERT_TRUE(expected) << expected.error().message;
    auto plan = planRender(pattern, "60", table.path());
    ASSERT_TRUE(plan) << plan.error().message;
    // Each distinct file once: x0.dat, which also gives the header, and x4.dat.
    ASSERT_EQ(plan->OpenFiles.size(), 2u);

    TemporaryFolder outputs;
    const std::filesystem::path output = outputs / "seq.wav";
    const Bytes old(1000, 7);
    writeBytes(output, old);
    std::filesystem::remove(pitchFilePath(table.path(), 4));
    // A file removed after planning is still read from its opening.
    ASSERT_TRUE(renderToFile(*plan, output));
    EXPECT_EQ(readAll(output), *expected);

    // A plan without its openings opens the files as it reaches them: the missing one fails
    // after the header and step 1 are written.
    writeBytes(output, old);
    plan.value().OpenFiles.clear();
    Status written = renderToFile(*plan, output);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find(pitchFilePath(table.path(), 4).string()),
              std::string::npos);
    EXPECT_EQ(readAll(output), old);
    EXPECT_EQ(entries(outputs.path()), 1u);
}

TEST(WriteRender, RefusesSizesBeyondThe32BitFieldsAndWritesNothing) {
    PitchFolder table;
    table.write(0, 8, noise(10, 8));
    RenderPlan plan;
    plan.HeaderBytes = canonicalHeader(8, 0);
    plan.PitchFiles[0] = plan.PitchFiles[1] = pitchFilePath(table.path(), 0);
    // The RIFF size H - 8 + N of a 44-byte header reaches 2^32 - 1 at N = 2^32 - 37.
    const std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    plan.Counts[0] = largest;
    plan.Counts[1] = static_cast<std::int32_t>(0xFFFFFFFFu - 36u - largest);

    FailingSink firstChunk(1);
    Status stopped = writeRender(plan, firstChunk);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, "sink full");  // the sink stopped it, not a refusal
    ASSERT_GE(firstChunk.taken.size(), 44u);
    EXPECT_EQ(readLittleEndian32(firstChunk.taken, 4), 0xFFFFFFFFu);
    EXPECT_EQ(readLittleEndian32(firstChunk.taken, 40), 0xFFFFFFFFu - 36u);

    plan.Counts[1] += 1;
    FailingSink nothing(0);
    Status refused = writeRender(plan, nothing);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("全体が長すぎます"), std::string::npos);
    EXPECT_EQ(nothing.calls, 0);

    // Through a file: the old one stays. A missing pitch file keeps this short were the
    // refusal ever lost.
    plan.PitchFiles[0] = plan.PitchFiles[1] = table.path() / "missing.dat";
    TemporaryFolder outputs;
    const std::filesystem::path output = outputs / "seq.wav";
    writeBytes(output, Bytes(10, 1));
    refused = renderToFile(plan, output);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("全体が長すぎます"), std::string::npos);
    EXPECT_EQ(readAll(output), Bytes(10, 1));
    EXPECT_EQ(entries(outputs.path()), 1u);
}

TEST(CheckOutputTarget, RefusesAFolderAndTakesAFileOrNothing) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "song.wav");
    writeBytes(folder / "old.wav", Bytes(4, 1));
    auto refused = checkOutputTarget(folder / "song.wav");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("Make as"), std::string::npos);
    EXPECT_NE(refused.error().message.find((folder / "song.wav").string()), std::string::npos);
    EXPECT_TRUE(checkOutputTarget(folder / "old.wav"));
    EXPECT_TRUE(checkOutputTarget(folder / "new.wav"));
}

TEST(CheckOutputName, RefusesNamesThatReachOutsideTheFolder) {
    for (const char* name : {"song.wav", "曲 1.wav", ".hidden", "a..b", "x-1"}) {
        EXPECT_TRUE(checkOutputName(name)) << name;
    }
    const std::string refused[] = {
        "",   ".",   "..", "a/b",   "/etc", "a\\b",    "*.wav",
        "a?", "[x]", "x]", "tab\t", "nl\n", "del\x7f", std::string("nul\0x", 5)};
    for (const std::string& name : refused) {
        auto status = checkOutputName(name);
        ASSERT_FALSE(status) << name;
        EXPECT_FALSE(status.error().message.empty());
    }
}

}  // namespace
}  // namespace ksynth
