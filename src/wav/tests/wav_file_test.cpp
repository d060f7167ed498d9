/*
 * Tests that exercise the 8-bit WAV reading and writing functions against real files in a
 * temporary folder. Files are built with canonicalHeader and wavFile, written with writeBytes and
 * read back with readAll, so each check goes through the same path on disk that the program uses.
 * The header template tests cover the Missing and Invalid kinds of failure. The reader tests cover
 * the tag search window, odd tag offsets, the sample rate field and zero padding. The writer tests
 * check that an existing file is replaced whole, or is left as it was when the write fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>

#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"
#include "wav/WavFile.h"

namespace ksynth {
namespace {

using testing::canonicalHeader;
using testing::ramp;
using testing::readAll;
using testing::TemporaryFolder;
using testing::wavFile;
using testing::writeBytes;

// The 44-byte template as shipped, at 22050 samples per second with no samples. The copy assumes
// canonicalHeader returns exactly 44 bytes; more would overrun the array.
HeaderTemplate shippedTemplate() {
    auto bytes = canonicalHeader(22050, 0);
    HeaderTemplate header{};
    std::copy(bytes.begin(), bytes.end(), header.begin());
    return header;
}

TEST(HeaderTemplate, LoadsTheCanonicalHeader) {
    TemporaryFolder folder;
    writeBytes(folder / "whead.dat", canonicalHeader(11025, 99));
    auto header = loadHeaderTemplate(folder / "whead.dat");
    ASSERT_TRUE(header) << header.error().message;
    // The second argument of canonicalHeader is expected in the data size field, bytes 40-43,
    // which loadHeaderTemplate leaves alone.
    EXPECT_EQ(readLittleEndian32(*header, 40), 99u);
}

TEST(HeaderTemplate, TellsAMissingFileFromABrokenOne) {
    TemporaryFolder folder;
    TemplateProblem problem{};
    auto missing = loadHeaderTemplate(folder / "whead.dat", &problem);
    ASSERT_FALSE(missing);
    EXPECT_EQ(problem, TemplateProblem::Missing);
    // A nonexistent path gives Missing along with the file's bare name in the message, not its
    // full path.
    EXPECT_EQ(missing.error().message, "whead.dat がありません。");

    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    };
    // Each case spoils one byte of an otherwise valid header. Offset 36 'D' turns the data tag
    // into "Data", offset 26 puts a nonzero byte in the high half of the rate, and offset 16 makes
    // the format chunk size 18 instead of 16.
    const Case broken[] = {{"not RIFF", 0, 'X'},      {"16-bit", 34, 16},
                           {"stereo", 22, 2},         {"not PCM", 20, 3},
                           {"rate high half", 26, 1}, {"no data tag", 36, 'D'},
                           {"fmt size", 16, 18}};
    for (const Case& c : broken) {
        auto bytes = canonicalHeader(22050, 0);
        bytes[c.offset] = c.value;
        writeBytes(folder / "whead.dat", bytes);
        EXPECT_FALSE(loadHeaderTemplate(folder / "whead.dat", &problem)) << c.name;
        EXPECT_EQ(problem, TemplateProblem::Invalid) << c.name;
    }
    // Something that is there but cannot be read is broken, not missing, and says why.
    std::filesystem::remove(folder / "whead.dat");
    // A FIFO exists at the path, so the failure must be Invalid rather than Missing, and the
    // reader's own reason appears on the message's last line after the full path.
    ASSERT_EQ(::mkfifo((folder / "whead.dat").c_str(), 0644), 0);
    auto pipe = loadHeaderTemplate(folder / "whead.dat", &problem);
    ASSERT_FALSE(pipe);
    EXPECT_EQ(problem, TemplateProblem::Invalid);
    EXPECT_EQ(pipe.error().message, "ファイルを読み込めません。\n" +
                                        (folder / "whead.dat").string() +
                                        "\n通常のファイルではありません。");
    std::filesystem::remove(folder / "whead.dat");

    auto shortFile = canonicalHeader(22050, 0);
    // One byte short of the 44 the template needs.
    shortFile.resize(43);
    writeBytes(folder / "whead.dat", shortFile);
    EXPECT_FALSE(loadHeaderTemplate(folder / "whead.dat", &problem));
    EXPECT_EQ(problem, TemplateProblem::Invalid);
}

TEST(ToneFile, WritesEachRateIntoBothRateFields) {
    // Each rate is expected little-endian in both fields. For example, 44100 is 0xAC44, so bytes
    // 24 and 28 hold 0x44 and bytes 25 and 29 hold 0xAC. For 8-bit mono the byte rate equals the
    // sample rate.
    const std::pair<std::int32_t, std::pair<std::uint8_t, std::uint8_t>> cases[] = {
        {44100, {0x44, 0xAC}}, {11025, {0x11, 0x2B}}, {8000, {0x40, 0x1F}}, {22050, {0x22, 0x56}}};
    TemporaryFolder folder;
    HeaderTemplate header = shippedTemplate();
    // The same header is patched in place on every pass, so each write must overwrite the rate
    // left there by the previous one.
    for (auto [rate, expected] : cases) {
        ASSERT_TRUE(writeToneFile(header, ramp(10), rate, folder / "Kosc.wav"));
        auto bytes = readAll(folder / "Kosc.wav");
        EXPECT_EQ(bytes[24], expected.first) << rate;
        EXPECT_EQ(bytes[25], expected.second) << rate;
        EXPECT_EQ(bytes[28], expected.first) << rate;
        EXPECT_EQ(bytes[29], expected.second) << rate;
        // The high halves of both rate fields (bytes 26-27 and 30-31) stay zero for every rate
        // below 65536.
        EXPECT_EQ(bytes[26] | bytes[27] | bytes[30] | bytes[31], 0);
    }
}

TEST(ToneFile, ReplacesALongerOldFileWholeAndReadsBack) {
    TemporaryFolder folder;
    auto path = folder / "Kosc.wav";
    writeBytes(path, std::vector<std::uint8_t>(5000, 0xEE));
    HeaderTemplate header = shippedTemplate();
    auto samples = ramp(300);
    ASSERT_TRUE(writeToneFile(header, samples, 8000, path));
    // 44 header bytes plus 300 samples. None of the old 5000 bytes may remain past the new end.
    EXPECT_EQ(readAll(path).size(), 344u);

    auto read = readWavHeader(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Bytes.size(), 44u);
    EXPECT_EQ(read->DataLength, 300u);
    auto readSamples = readWavSamples(path, *read);
    ASSERT_TRUE(readSamples);
    EXPECT_EQ(*readSamples, samples);
}

TEST(ToneFile, ABareNameIsWrittenInTheWorkingFolder) {
    TemporaryFolder folder;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    HeaderTemplate header = shippedTemplate();
    const Status written = writeToneFile(header, ramp(10), 8000, "beep.wav");
    // The working folder is restored before any ASSERT, because a failing ASSERT returns early and
    // would leave the folder changed for later tests.
    std::filesystem::current_path(before);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(readAll(folder / "beep.wav"), wavFile(8000, ramp(10)));
}

TEST(ToneFile, AFolderThatCannotBeWrittenIsReportedAndTheOldFileStays) {
    TemporaryFolder folder;
    auto toneFile = folder / "WavData" / "Kosc.wav";
    std::filesystem::create_directories(toneFile.parent_path());
    writeBytes(toneFile, wavFile(8000, ramp(5)));
    // With only read and execute permission, nothing can be written into the folder, so the
    // replacement fails.
    std::filesystem::permissions(toneFile.parent_path(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
    HeaderTemplate header = shippedTemplate();
    auto status = writeToneFile(header, ramp(10), 8000, toneFile);
    EXPECT_FALSE(status);
    // The old contents survive byte for byte when the write fails.
    EXPECT_EQ(readAll(toneFile), wavFile(8000, ramp(5)));
}

TEST(ReadWavHeader, FindsTheDataTagBehindAFactChunk) {
    TemporaryFolder folder;
    auto header = canonicalHeader(22050, 0);
    // "fact" chunk of 12 bytes between the format and the data chunk: data tag at offset 48.
    std::vector<std::uint8_t> fact = {'f', 'a', 'c', 't', 4, 0, 0, 0, 9, 0, 0, 0};
    header.insert(header.begin() + 36, fact.begin(), fact.end());
    std::vector<std::uint8_t> file = header;
    auto samples = ramp(20);
    file.insert(file.end(), samples.begin(), samples.end());
    // the size fields still describe the canonical layout; only the tag search matters
    writeLittleEndian32(file, 52, 20);
    writeBytes(folder / "fact.wav", file);

    auto read = readWavHeader(folder / "fact.wav");
    ASSERT_TRUE(read);
    // The tag is at 48 and its size field ends at 56, so the header is 56 bytes rather than 44.
    EXPECT_EQ(read->Bytes.size(), 56u);
    EXPECT_EQ(read->DataLength, 20u);
    EXPECT_EQ(*readWavSamples(folder / "fact.wav", *read), samples);

    std::vector<std::uint8_t> bytes = read->Bytes;
    // The RIFF size becomes 56 - 8 + 100 = 148, and the last four header bytes (52-55) become 100.
    setWavSizes(bytes, 100);
    EXPECT_EQ(readLittleEndian32(bytes, 4), 148u);
    EXPECT_EQ(readLittleEndian32(bytes, 52), 100u);
    ASSERT_TRUE(writeWavFile(folder / "out.wav", bytes, ramp(100)));
    // 56 header bytes plus 100 samples. The fact chunk is copied through unchanged at offset 36.
    EXPECT_EQ(readAll(folder / "out.wav").size(), 156u);
    EXPECT_TRUE(std::equal(fact.begin(), fact.end(), readAll(folder / "out.wav").begin() + 36));
}

TEST(ReadWavHeader, ReadsATagAtAnOddOffsetAsOneByteLater) {
    TemporaryFolder folder;
    // "data" at offset 37; the size field is then read at 42..45.
    std::vector<std::uint8_t> file(60, 0);
    std::copy_n("RIFF", 4, file.begin());
    std::copy_n("data", 4, file.begin() + 37);
    writeLittleEndian32(file, 42, 7);
    writeBytes(folder / "odd.wav", file);
    auto read = readWavHeader(folder / "odd.wav");
    ASSERT_TRUE(read);
    // The tag is read as if at 38, so its size field is 42-45 and the header ends at 46.
    EXPECT_EQ(read->Bytes.size(), 46u);
    EXPECT_EQ(read->DataLength, 7u);
}

TEST(ReadWavHeader, RefusesFilesWithoutADataTagInTheFirst74Bytes) {
    TemporaryFolder folder;
    std::vector<std::uint8_t> late(100, 0);
    std::copy_n("data", 4, late.begin() + 71);  // begins inside the window but ends beyond it
    writeBytes(folder / "late.wav", late);
    std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    writeBytes(folder / "text.txt", text);
    // Six bytes: the tag is found, but the size field needs bytes 4-7.
    std::vector<std::uint8_t> cut = {'d', 'a', 't', 'a', 1, 0};  // size field cut off
    writeBytes(folder / "cut.wav", cut);
    EXPECT_FALSE(readWavHeader(folder / "late.wav"));
    EXPECT_FALSE(readWavHeader(folder / "text.txt"));
    EXPECT_FALSE(readWavHeader(folder / "cut.wav"));
    EXPECT_FALSE(readWavHeader(folder / "missing.wav"));
    // A directory is refused just like a missing file.
    EXPECT_FALSE(readWavHeader(folder.path()));
}

TEST(ReadWavHeader, ReadsTheLongestHeaderWithItsTagAtTheEndOfTheWindow) {
    TemporaryFolder folder;
    // 69 is odd and counts as 70. The tag then fills 70-73 and the size field 74-77, giving
    // kLongestHeader (78) bytes.
    for (std::size_t tag : {69u, 70u}) {  // both give a tag at 70 and a header of 78 bytes
        std::vector<std::uint8_t> file(78, 0);
        std::copy_n("data", 4, file.begin() + static_cast<std::ptrdiff_t>(tag));
        writeLittleEndian32(file, 74, 0x04030201u);
        writeBytes(folder / "long.wav", file);
        auto read = readWavHeader(folder / "long.wav");
        ASSERT_TRUE(read) << tag;
        EXPECT_EQ(read->Bytes, file) << tag;
        EXPECT_EQ(read->DataLength, 0x04030201u) << tag;
        EXPECT_EQ(parseWavHeader(file)->Bytes, file) << tag;
        file.pop_back();
        // At 77 bytes the size field is one byte short.
        EXPECT_FALSE(parseWavHeader(file)) << tag;  // ends inside the size field
    }
}

TEST(ReadWavSampleRate, ReadsBytes24To27AndRefusesRatesThatAreNoSound) {
    TemporaryFolder folder;
    struct Case {
        std::uint32_t rate;
        bool taken;
    };
    // The edges of the range 1 to kMaxSampleRate, with 0, 384001 and the largest value on the
    // refused side.
    const Case cases[] = {{0, false},     {1, true},       {8000, true},
                          {384000, true}, {384001, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        writeBytes(folder / "a.wav", wavFile(c.rate, ramp(4)));
        auto header = readWavHeader(folder / "a.wav");
        ASSERT_TRUE(header);
        auto rate = readWavSampleRate(folder / "a.wav", *header);
        EXPECT_EQ(rate.ok(), c.taken) << c.rate;
        if (c.taken) {
            EXPECT_EQ(*rate, c.rate);
        } else {
            EXPECT_EQ(rate.error().message,
                      "WAV ファイルのサンプリング周波数 (" + std::to_string(c.rate) +
                          ") が正しくありません。音として扱えるのは 1 から 384000 までです。\n" +
                          (folder / "a.wav").string());
        }
    }
    // A header that ends before the field: its bytes follow the header.
    std::vector<std::uint8_t> early = {'d', 'a', 't', 'a', 20, 0, 0, 0};
    // The tag is at offset 0, so the header is only 8 bytes and the rate bytes 24-27 lie among the
    // samples. 28 bytes is the least that holds them.
    early.resize(28, 0);
    writeLittleEndian32(early, 24, 11025);
    writeBytes(folder / "early.wav", early);
    auto header = readWavHeader(folder / "early.wav");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Bytes.size(), 8u);
    EXPECT_EQ(*readWavSampleRate(folder / "early.wav", *header), 11025u);
    early.resize(27);
    writeBytes(folder / "early.wav", early);
    // The header read from the 28-byte file is reused. readWavSampleRate reads the file again, and
    // it now ends at byte 27, inside the rate field.
    EXPECT_FALSE(readWavSampleRate(folder / "early.wav", *header));
}

TEST(ReadWavSampleRate, PutsTheRateAndTheRangeInTheirPlacesInEnglish) {
    // After this object is made, the message is expected in English. The rate and the range fill
    // the same places as in the Japanese text.
    const testing::LanguageForTest english(text::Language::English);
    TemporaryFolder folder;
    writeBytes(folder / "a.wav", wavFile(384001, ramp(4)));
    auto header = readWavHeader(folder / "a.wav");
    ASSERT_TRUE(header);
    auto rate = readWavSampleRate(folder / "a.wav", *header);
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error().message,
              "The sample rate of the WAV file (384001) is not valid. A sound can have a rate from "
              "1 to 384000.\n" +
                  (folder / "a.wav").string());
}

TEST(ReadWavSamples, PadsAShortFileWithZerosButRefusesAnAbsurdLength) {
    TemporaryFolder folder;
    // The claim of 25 is 15 bytes beyond the file's end, well under kMaxMissingSampleBytes, so
    // those 15 bytes read as zeros.
    auto file = wavFile(22050, ramp(10));
    writeLittleEndian32(file, 40, 25);  // claims 15 more samples than it has
    writeBytes(folder / "short.wav", file);
    auto header = readWavHeader(folder / "short.wav");
    ASSERT_TRUE(header);
    auto samples = readWavSamples(folder / "short.wav", *header);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 25u);
    EXPECT_TRUE(std::equal(samples->begin(), samples->begin() + 10, ramp(10).begin()));
    EXPECT_TRUE(std::all_of(samples->begin() + 10, samples->end(), [](auto s) { return s == 0; }));

    // 0xFFFFFFFF is far more than 1 MiB beyond the end, so dataLengthFits refuses it. The header
    // itself is still read.
    writeLittleEndian32(file, 40, 0xFFFFFFFFu);
    writeBytes(folder / "streamed.wav", file);
    header = readWavHeader(folder / "streamed.wav");
    ASSERT_TRUE(header);
    auto streamed = readWavSamples(folder / "streamed.wav", *header);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().message, "WAV ファイルのデータの長さが正しくありません。\n" +
                                            (folder / "streamed.wav").string());
}

TEST(WriteWavFile, ReplacesAnExistingLongerFileWithExactlyHeaderAndSamples) {
    TemporaryFolder folder;
    writeBytes(folder / "x.wav", std::vector<std::uint8_t>(1000, 0x55));
    auto header = canonicalHeader(22050, 0);
    // The RIFF size becomes 44 - 8 + 3 = 39 and the data size 3, which should match the file
    // wavFile builds.
    setWavSizes(header, 3);
    ASSERT_TRUE(writeWavFile(folder / "x.wav", header, ramp(3)));
    EXPECT_EQ(readAll(folder / "x.wav"), wavFile(22050, ramp(3)));
    // writeWavFile, unlike writeToneFile, is expected to fail on a folder that does not exist
    // rather than create it.
    EXPECT_FALSE(writeWavFile(folder / "missing-folder" / "x.wav", header, ramp(3)));
}

}  // namespace
}  // namespace ksynth
