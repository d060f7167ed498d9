#include "WarmUp.h"

#include <dlfcn.h>

#include <QImageReader>
#include <functional>
#include <system_error>
#include <utility>

namespace ksynth {
namespace {

// `work` on a thread of its own, or no thread when none can be had: Qt then does the work
// itself when it first needs it, as without this.
std::thread startThread(std::function<void()> work) {
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace

StartUpWarmUp::StartUpWarmUp() {
    // Qt's GUI library brings fontconfig with it; looking its entry up, rather than linking it,
    // keeps the program free of a library of its own for this. fontconfig reads its default
    // configuration once for the whole process and may be called from any thread: Qt's own
    // call later finds it read.
    using Initialise = int (*)();
    const auto initialise = reinterpret_cast<Initialise>(::dlsym(RTLD_DEFAULT, "FcInit"));
    if (initialise != nullptr) m_fontConfiguration = startThread([initialise] { initialise(); });
    // Listing the formats loads every plugin; the loader shares them with all threads.
    m_imagePlugins = startThread([] { QImageReader::supportedImageFormats(); });
}

StartUpWarmUp::~StartUpWarmUp() {
    if (m_fontConfiguration.joinable()) m_fontConfiguration.join();
    if (m_imagePlugins.joinable()) m_imagePlugins.join();
}

Sleep firstWaitCountedFrom(std::chrono::steady_clock::time_point start, Sleep sleep, Now now) {
    return [start, sleep = std::move(sleep), now = std::move(now),
            first = true](std::int64_t milliseconds) mutable {
        if (std::exchange(first, false)) {
            milliseconds -=
                std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
        }
        if (milliseconds > 0) sleep(milliseconds);
    };
}

}  // namespace ksynth
