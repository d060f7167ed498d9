#pragma once

#include <thread>

namespace ksynth {

// Reads the font configuration on a thread of its own while the application is being made.
// Reading it (some sixty files and the font caches) is the larger part of filling the font
// database, which the first text a window lays out waits for; read ahead, it no longer adds to
// the time before the synthesizer window shows. Does nothing where the font configuration
// library is not in the program. The thread is joined on destruction.
class FontConfigurationWarmUp {
public:
    FontConfigurationWarmUp();
    ~FontConfigurationWarmUp();
    FontConfigurationWarmUp(const FontConfigurationWarmUp&) = delete;
    FontConfigurationWarmUp& operator=(const FontConfigurationWarmUp&) = delete;

private:
    std::thread m_thread;
};

}  // namespace ksynth
