#include "Translation.h"

#include <atomic>

#include "text/EmbeddedCatalog.h"
#include "text/LocaleLanguage.h"
#include "text/MessageCatalog.h"

namespace ksynth::text {
namespace {

constexpr int kNotSet = -1;

// The language in use as an int, kNotSet until it is set or first read. Read on any thread, set
// by one: a plain atomic value is all the synchronisation it needs.
std::atomic<int>& languageInUse() {
    static std::atomic<int> language{kNotSet};
    return language;
}

const MessageCatalog* japaneseCatalog() {
    // Read once, on first use; the initialisation of a static is safe between threads.
    static const std::optional<MessageCatalog> catalog =
        MessageCatalog::read(japaneseCatalogBytes());
    return catalog ? &*catalog : nullptr;
}

}  // namespace

void setLanguage(Language language) {
    languageInUse().store(static_cast<int>(language), std::memory_order_relaxed);
}

Language currentLanguage() {
    int language = languageInUse().load(std::memory_order_relaxed);
    if (language == kNotSet) {
        // A program that sets none speaks its environment's, read once; a language set
        // meanwhile wins.
        const int environment = static_cast<int>(languageOfEnvironment());
        if (languageInUse().compare_exchange_strong(language, environment,
                                                    std::memory_order_relaxed)) {
            language = environment;
        }
    }
    return static_cast<Language>(language);
}

std::string translatedIn(Language language, std::string_view english) {
    if (language == Language::Japanese) {
        if (const MessageCatalog* catalog = japaneseCatalog()) {
            if (std::optional<std::string_view> found = catalog->find(english)) {
                return std::string(*found);
            }
        }
    }
    return std::string(english);
}

std::string translated(std::string_view english) {
    return translatedIn(currentLanguage(), english);
}

std::string withArguments(std::string_view pattern, std::span<const std::string> arguments) {
    std::string filled;
    filled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9') {
            const auto number = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (number < arguments.size()) {
                filled += arguments[number];
                ++i;
                continue;
            }
        }
        filled += pattern[i];
    }
    return filled;
}

}  // namespace ksynth::text
