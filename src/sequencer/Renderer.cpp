#include "Renderer.h"

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "PitchTable.h"
#include "platform/FileSystem.h"
#include "synth/WavFile.h"
#include "text/NumberText.h"

namespace ksynth {
namespace {

constexpr double kLargestCount = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kRateOffset = 24;
constexpr std::uint8_t kSilence = 128;

std::string stepName(std::size_t index) {
    return "ステップ " + std::to_string(index + 1);
}

Error missingPitchFile(const std::filesystem::path& path) {
    return Error{"音程表のファイルがありません。先に音程表を作ってください。\n" + path.string()};
}

Result<std::uint32_t> readSampleRate(const std::filesystem::path& path,
                                     const std::vector<std::uint8_t>& headerBytes) {
    if (headerBytes.size() >= kRateOffset + 4) return readLittleEndian32(headerBytes, kRateOffset);
    // A header that ends before the rate field: the field's bytes are whatever follows.
    auto bytes = files::readBytes(path, kRateOffset, 4);
    if (!bytes) return bytes.error();
    if (bytes->size() < 4) return Error{"WAV ファイルのヘッダーが読めません。\n" + path.string()};
    return readLittleEndian32(*bytes, 0);
}

}  // namespace

Result<double> readTempo(std::string_view tempoText) {
    const double tempo = text::leadingNumber(tempoText);
    if (std::isinf(tempo)) return Error{"テンポが大きすぎます。"};
    if (!(tempo > 0)) return Error{"テンポには 0 より大きい数を入れてください。"};
    return tempo;
}

Result<StepCounts> stepSampleCounts(const Pattern& pattern, double tempo, std::uint32_t rate) {
    StepCounts counts{};
    std::int64_t total = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Step& step = pattern[i];
        if (!switchedOn(step)) continue;
        const double length = text::leadingNumber(step.length);
        if (length < 0) return Error{stepName(i) + " の長さが負の数です。"};
        const double count =
            std::floor(length * static_cast<double>(rate) * 7.5 / tempo) * step.enabled;
        if (count > kLargestCount) return Error{stepName(i) + " が長すぎます。"};
        if (!(count >= 0)) return Error{stepName(i) + " の長さが正しくありません。"};
        counts[i] = static_cast<std::int32_t>(count);
        total += counts[i];
        if (total > std::numeric_limits<std::int32_t>::max()) {
            return Error{"シーケンス全体が長すぎます。テンポを上げるか、長さを短くしてください。"};
        }
    }
    return counts;
}

Result<RenderPlan> planRender(const Pattern& pattern, std::string_view tempoText,
                              const std::filesystem::path& pitchFolder) {
    Result<double> tempo = readTempo(tempoText);
    if (!tempo) return tempo.error();

    const std::filesystem::path reference = pitchFilePath(pitchFolder, 0);
    if (!files::isFile(reference)) return missingPitchFile(reference);
    Result<WavHeader> header = ReadWavHeader(reference);
    if (!header) return header.error();
    Result<std::uint32_t> rate = readSampleRate(reference, header->Bytes);
    if (!rate) return rate.error();

    Result<StepCounts> counts = stepSampleCounts(pattern, *tempo, *rate);
    if (!counts) return counts.error();
    RenderPlan plan;
    plan.HeaderBytes = std::move(header).value().Bytes;
    plan.SampleRate = *rate;
    plan.Counts = *counts;
    for (std::int32_t count : plan.Counts) plan.Total += count;
    return plan;
}

Result<std::vector<std::uint8_t>> renderPattern(const Pattern& pattern, std::string_view tempoText,
                                                const std::filesystem::path& pitchFolder) {
    Result<RenderPlan> plan = planRender(pattern, tempoText, pitchFolder);
    if (!plan) return plan.error();
    const std::size_t headerLength = plan->HeaderBytes.size();

    std::vector<std::uint8_t> out;
    try {
        out.reserve(headerLength + static_cast<std::size_t>(plan->Total));
    } catch (const std::bad_alloc&) {
        return Error{"メモリが足りません。シーケンスを短くしてください。"};
    }
    out.assign(plan->HeaderBytes.begin(), plan->HeaderBytes.end());
    SetWavSizes(out, static_cast<std::uint32_t>(plan->Total));

    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto count = static_cast<std::size_t>(plan->Counts[i]);
        if (count == 0) continue;
        const std::filesystem::path path = pitchFilePath(pitchFolder, pattern[i].pitch);
        if (!files::isFile(path)) return missingPitchFile(path);
        // Every pitch file shares x0.dat's header length: its samples start at the same offset.
        Result<std::vector<std::uint8_t>> samples = files::readBytes(path, headerLength, count);
        if (!samples) return samples.error();
        out.insert(out.end(), samples->begin(), samples->end());
        out.resize(out.size() + (count - samples->size()), kSilence);
    }
    return out;
}

Status checkOutputName(std::string_view name) {
    if (name.empty()) return Error{"ファイル名を入れてください。"};
    if (name == "." || name == "..") {
        return Error{"このファイル名は使えません。\n" + std::string(name)};
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 || byte == 0x7F;
        const bool reserved = c == '/' || c == '\\' || c == '*' || c == '?' || c == '[' || c == ']';
        if (control || reserved) {
            return Error{"ファイル名に / \\ * ? [ ] と制御文字は使えません。"};
        }
    }
    return success();
}

}  // namespace ksynth
