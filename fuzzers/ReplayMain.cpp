// Replays inputs through a fuzz target without libFuzzer: every file in the folders (or the
// files) named on the command line, in name order. A folder that does not exist is passed
// over, so a target without kept crashes needs no empty folder; replaying nothing at all fails.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzSupport.h"

namespace {

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& place) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(place)) return {place};
    if (!std::filesystem::is_directory(place)) return inputs;
    for (const auto& entry : std::filesystem::directory_iterator(place)) {
        // Dot files (.gitkeep and the like) are not inputs.
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::filesystem::path& input : inputsIn(argv[i])) {
            std::ifstream in(input, std::ios::binary);
            const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
            std::fprintf(stderr, "replaying %s\n", input.c_str());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
