#include "WarmUp.h"

#include <dlfcn.h>

#include <system_error>

namespace ksynth {

FontConfigurationWarmUp::FontConfigurationWarmUp() {
    // Qt's GUI library brings fontconfig with it; looking its entry up, rather than linking it,
    // keeps the program free of a library of its own for this. fontconfig reads its default
    // configuration once for the whole process and may be called from any thread: Qt's own
    // call later finds it read.
    using Initialise = int (*)();
    const auto initialise = reinterpret_cast<Initialise>(::dlsym(RTLD_DEFAULT, "FcInit"));
    if (initialise == nullptr) return;
    try {
        m_thread = std::thread(initialise);
    } catch (const std::system_error&) {
        // No thread to spare: Qt reads the configuration itself when it first needs it.
    }
}

FontConfigurationWarmUp::~FontConfigurationWarmUp() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace ksynth
