#include "Translation.h"

#include <atomic>

#include "text/EmbeddedCatalog.h"
#include "text/MessageCatalog.h"

namespace ksynth::text {
namespace {

// Read on any thread, set by one: a plain atomic value is all the synchronisation it needs.
std::atomic<Language>& languageInUse() {
    static std::atomic<Language> language{Language::English};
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
    languageInUse().store(language, std::memory_order_relaxed);
}

Language currentLanguage() {
    return languageInUse().load(std::memory_order_relaxed);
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
