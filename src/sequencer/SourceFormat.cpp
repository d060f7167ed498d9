#include "SourceFormat.h"

#include "platform/FileSystem.h"

namespace ksynth {

Status checkSourceFormat(const std::filesystem::path& path) {
    constexpr std::uint64_t kFormatOffset = 20;
    auto formatByte = files::readBytes(path, kFormatOffset, 1);
    if (!formatByte) return formatByte.error();
    if (formatByte->empty() || formatByte->front() != 1) {
        return Error{"８ビットモノラルのＷＡＶファイルしか対応していません。"};
    }
    return success();
}

}  // namespace ksynth
