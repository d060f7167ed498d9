/*
 * Checks Sound against sounds whose levels the test already knows. Each fixture is written as an
 * 8- or 16-bit WAV file in a temporary folder and opened with openSound. Its length, rate, depth,
 * peak, columns and samples are then compared with answers worked out from the levels alone.
 * stretchOf and directColumns restate the column contract on their own, so Sound::columns must
 * agree with them at every zoom near each kBinSizes entry and at starts before, inside and past
 * the sound. Further tests cover columns on whole bins, a header that claims more data than the
 * file holds, progress reports and stopping, and the refusal messages.
 */
#include "view/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "testing/TemporaryFolder.h"
#include "wav/WavFile.h"

namespace ksynth::view {
namespace {

using testing::canonicalHeader;
using testing::TemporaryFolder;
using testing::writeBytes;

// A sound as its levels, and the WAV file holding them.
struct Fixture {
    std::string name;
    int bits;
    std::vector<int> levels;
};

// Writes the canonical header for `rate` and the data size, then sets the byte rate (offset 28),
// block align (32) and bits per sample (34) for `bits`, so one helper makes both 8- and 16-bit
// mono files.
std::vector<std::uint8_t> wavBytes(int bits, std::uint32_t rate, const std::vector<int>& levels) {
    const int bytesPerSample = bits / 8;
    std::vector<std::uint8_t> bytes =
        canonicalHeader(rate, static_cast<std::uint32_t>(levels.size() * bytesPerSample));
    writeLittleEndian32(bytes, 28, rate * bytesPerSample);
    bytes[32] = static_cast<std::uint8_t>(bytesPerSample);
    bytes[34] = static_cast<std::uint8_t>(bits);
    for (int level : levels) {
        if (bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128: level -128 is byte 0 and 127 is
            // byte 255.
            bytes.push_back(static_cast<std::uint8_t>(level + 128));
        } else {
            // 16-bit samples are two's complement, low byte first: level -2 gives 0xFE then 0xFF.
            bytes.push_back(static_cast<std::uint8_t>(level & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((level >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The levels of a sine whose period is `period` samples, rounded to the nearest whole level. A
// period such as 37.3 is not whole, so the phase drifts from one period to the next.
std::vector<int> sine(std::size_t count, double period, double amplitude) {
    std::vector<int> levels(count);
    for (std::size_t i = 0; i < count; ++i) {
        levels[i] = static_cast<int>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period)));
    }
    return levels;
}

std::vector<Fixture> fixtures() {
    // A fixed seed makes every run test the same noise.
    std::mt19937 random(24);
    std::vector<int> noise(1'200'001);  // past the first piece of the file, by an odd sample
    // Levels from -128 to 127, the whole 8-bit range.
    for (int& level : noise) level = static_cast<int>(random() % 256) - 128;
    std::vector<int> noise16(70'001);
    // Levels from -32768 to 32767, the whole 16-bit range.
    for (int& level : noise16) level = static_cast<int>(random() % 65536) - 32768;
    std::vector<int> square(200'000);
    // Blocks of 50 samples that alternate between the two levels: samples 0 to 49 are 100, and 50
    // to 99 are -100.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? -100 : 100;
    // A spike in the middle of a bin and one at the very end.
    std::vector<int> spikes(700'000, 0);
    spikes[5'000] = 127;
    spikes[699'999] = -128;
    return {{"empty", 8, {}},
            {"one sample", 8, {-7}},
            {"silence", 8, std::vector<int>(1'000, 0)},
            {"sine", 8, sine(100'000, 37.3, 127)},
            {"square", 8, square},
            {"random bytes", 8, noise},
            {"spikes", 8, spikes},
            {"16-bit sine", 16, sine(600'001, 101.7, 32767)},
            {"16-bit random", 16, noise16}};
}

// The stretch the contract of Sound::columns gives column `c`, worked out on its own here.
std::pair<std::int64_t, std::int64_t> stretchOf(std::int64_t first, double perColumn, std::size_t c,
                                                std::int64_t length) {
    // The edge of column k before clamping is first + floor(k * perColumn), so at 2.5 samples a
    // column from 0 the edges are 0, 2, 5 and 7.
    auto x = [&](std::size_t k) {
        return first + static_cast<std::int64_t>(std::floor(static_cast<double>(k) * perColumn));
    };
    std::int64_t from = x(c);
    std::int64_t to = x(c + 1);
    const std::int64_t bin = kBinSizes[0];
    // A column narrower than the smallest bin still covers at least one sample. At 0.3 samples a
    // column from 0, columns 0 to 3 all show sample 0, since x(3) is 0 and x(4) is 1.
    if (perColumn < static_cast<double>(bin)) {
        to = std::max(to, from + 1);
    } else {
        // Rounds down to a multiple of the bin size, toward minus infinity for negative samples:
        // with bin size b, -1 becomes -b and b + 1 becomes b.
        auto down = [bin](std::int64_t sample) {
            return sample >= 0 ? sample / bin * bin : -((-sample + bin - 1) / bin * bin);
        };
        from = down(from);
        // A column that ends at or past the end keeps the sound's last samples instead of stopping
        // at the last bin edge.
        to = to >= length ? length : down(to);
    }
    // Clamping empties any stretch that lies before or after the sound, and directColumns leaves
    // such a column default.
    return {std::clamp<std::int64_t>(from, 0, length), std::clamp<std::int64_t>(to, 0, length)};
}

// The columns Sound::columns should give, found by a minimum and maximum scan over each stretch of
// the levels.
std::vector<Column> directColumns(const std::vector<int>& levels, std::int64_t first,
                                  double perColumn, std::size_t count) {
    const auto length = static_cast<std::int64_t>(levels.size());
    std::vector<Column> columns(count);
    for (std::size_t c = 0; c < count; ++c) {
        const auto [from, to] = stretchOf(first, perColumn, c, length);
        // An empty stretch keeps the default-constructed Column, which is the value expected for a
        // column with no samples.
        if (from >= to) continue;
        const auto [low, high] = std::minmax_element(levels.begin() + from, levels.begin() + to);
        columns[c] = Column{static_cast<Level>(*low), static_cast<Level>(*high), true};
    }
    return columns;
}

TEST(SoundSummary, AnswersEveryZoomAndScrollAsTheSamplesThemselves) {
    TemporaryFolder folder;
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const auto path = folder / (fixture.name + ".wav");
        writeBytes(path, wavBytes(fixture.bits, 22050, fixture.levels));
        auto opened = openSound(path);
        ASSERT_TRUE(opened) << opened.error().message;
        // The inner optional is empty for a stopped read, as the progress test shows; nothing
        // stops this read.
        ASSERT_TRUE(opened->has_value());
        const Sound& sound = **opened;
        const auto length = static_cast<std::int64_t>(fixture.levels.size());
        EXPECT_EQ(sound.length(), length);
        EXPECT_EQ(sound.sampleRate(), 22050u);
        EXPECT_EQ(sound.bitsPerSample(), fixture.bits);
        int peak = 0;
        // The peak is the largest magnitude, so the -128 of the spikes fixture gives 128.
        for (int level : fixture.levels) peak = std::max(peak, std::abs(level));
        EXPECT_EQ(sound.peak(), peak);

        // Around each zoom of the summary, and the whole sound in 600 columns.
        std::vector<double> zooms = {0.3, 1, 2.5, std::max(1.0, length / 600.0)};
        // Around each bin size the test uses a width just under it, one on it, and one above it
        // that is not a whole number of samples.
        for (std::int64_t bin : kBinSizes) {
            const auto size = static_cast<double>(bin);
            zooms.insert(zooms.end(), {size - 0.1, size, size * 1.17 + 0.3});
        }
        // For the empty sound these starts come to 0, -1000, 3, -10 and 5.
        const std::int64_t starts[] = {0, -1'000, length / 2 + 3, length - 10, length + 5};
        for (double zoom : zooms) {
            for (std::int64_t start : starts) {
                SCOPED_TRACE("zoom " + std::to_string(zoom) + ", from " + std::to_string(start));
                auto columns = sound.columns(start, zoom, 600);
                ASSERT_TRUE(columns) << columns.error().message;
                ASSERT_EQ(*columns, directColumns(fixture.levels, start, zoom, 600));
            }
        }
        // The samples themselves, as the view shows them zoomed in.
        for (std::int64_t start : {std::int64_t{0}, length / 3, length - 2}) {
            // length - 2 is negative for the empty and one-sample sounds, so those starts are
            // skipped.
            if (start < 0) continue;
            auto samples = sound.samples(start, 500);
            ASSERT_TRUE(samples);
            // samples stops at the sound's end: from length - 2 it gives 2 levels, not 500.
            const std::int64_t end = std::min(length, start + 500);
            ASSERT_EQ(samples->size(), static_cast<std::size_t>(end - start));
            EXPECT_TRUE(
                std::equal(samples->begin(), samples->end(), fixture.levels.begin() + start));
        }
    }
}

TEST(SoundSummary, ColumnsOnWholeBinsAreExactAtEveryZoom) {
    // The rounding of the column edges aside: columns that begin on a bin edge and are whole
    // bins wide stand for exactly their samples.
    TemporaryFolder folder;
    const std::vector<int> levels = sine(2'000'000, 1234.5, 120);
    writeBytes(folder / "sine.wav", wavBytes(8, 8000, levels));
    auto sound = openSound(folder / "sine.wav");
    ASSERT_TRUE(sound && sound->has_value());
    // Each column c is expected to span start + c * width up to start + (c + 1) * width, including
    // the 17-bin width, which is not a power of two.
    const std::int64_t start = kBinSizes[1] + kBinSizes[0];
    for (std::int64_t bins : {1, 2, 16, 17, 256}) {
        const auto width = static_cast<double>(bins * kBinSizes[0]);
        auto columns = (*sound)->columns(start, width, 6);
        ASSERT_TRUE(columns);
        for (std::size_t c = 0; c < 6; ++c) {
            const auto from = levels.begin() + start +
                              static_cast<std::ptrdiff_t>(c * static_cast<std::size_t>(width));
            const auto [low, high] =
                std::minmax_element(from, from + static_cast<std::ptrdiff_t>(width));
            EXPECT_EQ((*columns)[c],
                      (Column{static_cast<Level>(*low), static_cast<Level>(*high), true}))
                << "width " << width << ", column " << c;
        }
    }
}

TEST(SoundSummary, ReadsMissingBytesAsTheProgramPlaysThem) {
    // A header may claim up to a mebibyte more than its file holds: those bytes are 0, the
    // lowest 8-bit level.
    TemporaryFolder folder;
    std::vector<std::uint8_t> bytes = wavBytes(8, 8000, std::vector<int>(1'000, 0));
    // Byte 40 holds the data chunk's size: the file has 1,000 data bytes but claims 1,500.
    writeLittleEndian32(bytes, 40, 1'500);
    writeBytes(folder / "short.wav", bytes);
    auto sound = openSound(folder / "short.wav");
    ASSERT_TRUE(sound && sound->has_value());
    EXPECT_EQ((*sound)->length(), 1'500);
    // The 500 missing bytes read as byte 0, which is level -128, so the peak is 128.
    EXPECT_EQ((*sound)->peak(), 128);
    auto samples = (*sound)->samples(998, 4);
    ASSERT_TRUE(samples);
    // Samples 998 and 999 are written silence, while 1000 and 1001 fall in the missing stretch.
    EXPECT_EQ(*samples, (std::vector<Level>{0, 0, -128, -128}));
    auto columns = (*sound)->columns(0, 1'500, 1);
    ASSERT_TRUE(columns);
    // One column over all 1,500 samples runs from the missing bytes' -128 up to the silence's 0.
    EXPECT_EQ((*columns)[0], (Column{-128, 0, true}));
}

TEST(SoundSummary, TellsItsProgressAndStopsWhenAsked) {
    TemporaryFolder folder;
    // At 8 bits a sample is a byte, so the file holds three whole pieces and 17 samples more.
    const std::int64_t length = 3 * kPieceBytes + 17;
    writeBytes(folder / "long.wav", wavBytes(8, 8000, std::vector<int>(length, 1)));

    std::vector<std::int64_t> told;
    auto whole = openSound(folder / "long.wav", [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, length);
        told.push_back(done);
    });
    ASSERT_TRUE(whole && whole->has_value());
    const std::int64_t piece = kPieceBytes;
    // Progress is reported after each whole piece and once more at the end with the full length.
    EXPECT_EQ(told, (std::vector<std::int64_t>{piece, 2 * piece, 3 * piece, length}));

    std::stop_source stopper;
    int pieces = 0;
    auto stopped = openSound(
        folder / "long.wav",
        [&](std::int64_t, std::int64_t) {
            // The stop is requested during the second report.
            if (++pieces == 2) stopper.request_stop();
        },
        stopper.get_token());
    ASSERT_TRUE(stopped);
    // A stopped read is not an error: the result succeeds but holds no sound, and no third report
    // comes.
    EXPECT_FALSE(stopped->has_value());
    EXPECT_EQ(pieces, 2);
}

TEST(SoundSummary, RefusesWhatItCannotShowWithAMessage) {
    TemporaryFolder folder;
    const std::string kRefused =
        "WAV ファイルを表示できません。\n%s\n"
        "表示できるのは 8 ビットか 16 ビットのモノラル PCM の WAV "
        "ファイルだけです。";
    const std::string kBroken = "WAV ファイルのヘッダーが読めません。\n%s";
    struct Case {
        const char* name;
        std::size_t offset;  // of the byte changed in a good 16-bit file
        std::uint8_t value;
        const std::string& message;
    };
    // These are offsets in the canonical header: 34 is bits per sample, 22 the channel count, 20
    // the format tag, 36 the data chunk's tag and 12 the format chunk's tag.
    const Case cases[] = {{"24-bit", 34, 24, kRefused},
                          {"stereo", 22, 2, kRefused},
                          {"floating point", 20, 3, kRefused},
                          {"no data tag", 36, 'D', kBroken},
                          {"no format chunk first", 12, 'F', kBroken}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = wavBytes(16, 8000, sine(100, 10, 1000));
        bytes[c.offset] = c.value;
        const auto path = folder / (std::string(c.name) + ".wav");
        writeBytes(path, bytes);
        auto sound = openSound(path);
        ASSERT_FALSE(sound) << c.name;
        std::string expected = c.message;
        // The path of the file takes the place of %s in the expected message.
        expected.replace(expected.find("%s"), 2, path.string());
        EXPECT_EQ(sound.error().message, expected) << c.name;
    }
    std::vector<std::uint8_t> endless = wavBytes(8, 8000, {1, 2, 3});
    // A data size of 0xFFFFFFFF, far more than the file holds, is refused with its own message.
    writeLittleEndian32(endless, 40, 0xFFFFFFFF);
    writeBytes(folder / "endless.wav", endless);
    auto sound = openSound(folder / "endless.wav");
    ASSERT_FALSE(sound);
    EXPECT_EQ(sound.error().message, "WAV ファイルのデータの長さが正しくありません。\n" +
                                         (folder / "endless.wav").string());
    // A file that does not exist fails as well.
    EXPECT_FALSE(openSound(folder / "missing.wav"));
}

}  // namespace
}  // namespace ksynth::view
