#include "Language.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace ksynth {
namespace {

constexpr std::string_view kSystemValue = "system";
constexpr std::string_view kJapaneseValue = "ja";
constexpr std::string_view kEnglishValue = "en";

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

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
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

LanguageChoice readLanguageChoice(const ProgramSettings& settings) {
    const std::string value = settings.value(kGeneralSection, kLanguageKey, kSystemValue);
    if (sameIgnoringAsciiCase(value, kJapaneseValue)) return LanguageChoice::Japanese;
    if (sameIgnoringAsciiCase(value, kEnglishValue)) return LanguageChoice::English;
    return LanguageChoice::System;
}

Status writeLanguageChoice(ProgramSettings& settings, LanguageChoice choice) {
    const std::string_view value = choice == LanguageChoice::Japanese  ? kJapaneseValue
                                   : choice == LanguageChoice::English ? kEnglishValue
                                                                       : kSystemValue;
    return settings.setValue(kGeneralSection, kLanguageKey, value);
}

Language chosenLanguage(LanguageChoice choice, Language environment) {
    switch (choice) {
        case LanguageChoice::Japanese:
            return Language::Japanese;
        case LanguageChoice::English:
            return Language::English;
        case LanguageChoice::System:
            break;
    }
    return environment;
}

Language windowsLanguage(const ProgramSettings& settings) {
    return chosenLanguage(readLanguageChoice(settings), languageOfEnvironment());
}

}  // namespace ksynth
