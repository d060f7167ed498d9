/*
 * Maps the language entry in the program's settings to a LanguageChoice and back, and settles a
 * choice against the environment's language. The reader and writer share the three value strings,
 * so a written choice reads back as itself; windowsLanguage chains reading with chosenLanguage.
 */
#include "Language.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ksynth {
namespace {

constexpr std::string_view kSystemValue = "system";
constexpr std::string_view kJapaneseValue = "ja";
constexpr std::string_view kEnglishValue = "en";

// The two-range std::equal also compares lengths, so "j" never matches "ja"; the cast keeps
// tolower away from negative char values.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

LanguageChoice readLanguageChoice(const ProgramSettings& settings) {
    // A missing entry yields "system", which ends at System like any unknown text such as "fr";
    // "JA" reads as Japanese.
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
        // System breaks out, so the environment's language decides.
        case LanguageChoice::System:
            break;
    }
    return environment;
}

Language windowsLanguage(const ProgramSettings& settings) {
    return chosenLanguage(readLanguageChoice(settings), text::languageOfEnvironment());
}

}  // namespace ksynth
