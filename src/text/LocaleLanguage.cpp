#include "LocaleLanguage.h"

#include <cstdlib>
#include <optional>

namespace ksynth::text {
namespace {

// The language part of a locale name or a LANGUAGE entry: "ja" of "ja_JP.UTF-8@euro".
std::string_view languagePart(std::string_view name) {
    return name.substr(0, name.find_first_of("_.@"));
}

// The language the program speaks for `name`'s language, or nothing for another.
std::optional<Language> spokenLanguage(std::string_view name) {
    const std::string_view language = languagePart(name);
    if (language == "ja") return Language::Japanese;
    if (language == "en") return Language::English;
    return std::nullopt;
}

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

Language languageFromLocale(const LocaleVariables& variables) {
    std::string_view locale = variables.lcAll;
    if (locale.empty()) locale = variables.lcMessages;
    if (locale.empty()) locale = variables.lang;
    // GNU programs keep the C locale's messages untranslated, whatever LANGUAGE asks.
    if (locale.empty() || locale == "C" || locale == "POSIX") return Language::English;
    std::string_view preferences = variables.language;
    while (!preferences.empty()) {
        const std::size_t colon = preferences.find(':');
        if (std::optional<Language> spoken = spokenLanguage(preferences.substr(0, colon))) {
            return *spoken;
        }
        preferences = colon == std::string_view::npos ? "" : preferences.substr(colon + 1);
    }
    return languagePart(locale) == "ja" ? Language::Japanese : Language::English;
}

Language languageOfEnvironment() {
    return languageFromLocale(LocaleVariables{variable("LANGUAGE"), variable("LC_ALL"),
                                              variable("LC_MESSAGES"), variable("LANG")});
}

}  // namespace ksynth::text
