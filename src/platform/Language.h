#pragma once

#include <string_view>

#include "platform/ProgramSettings.h"
#include "platform/Result.h"
#include "text/Translation.h"

// Which language the program speaks: the user's environment decides as it does for GNU
// programs, and a choice kept in the program's settings (the windows' Language menu) overrides
// it for the windows. The command line follows the environment alone.
namespace ksynth {

using text::Language;

// The values of the environment variables that choose a language; empty for one that is unset.
struct LocaleVariables {
    std::string_view language;    // LANGUAGE: a list of languages, by preference, split by ':'
    std::string_view lcAll;       // LC_ALL
    std::string_view lcMessages;  // LC_MESSAGES
    std::string_view lang;        // LANG
};

// The language `variables` choose, as GNU gettext reads them for messages. The locale is the
// first that is not empty of LC_ALL, LC_MESSAGES and LANG. When it is C or POSIX, or none is
// set, the language is English and LANGUAGE is not read. Otherwise the first entry of LANGUAGE
// whose language the program speaks decides ("ja_JP" and "ja" are Japanese, "en_GB" English;
// "fr" is passed over), and without one the locale's own language: Japanese for ja, English for
// any other. Whether the locale is installed does not matter.
Language languageFromLocale(const LocaleVariables& variables);

// languageFromLocale for this process's environment.
Language languageOfEnvironment();

// The language chosen in the windows' Language menu.
enum class LanguageChoice {
    System,    // as the environment chooses (languageOfEnvironment)
    Japanese,  // Japanese whatever the environment
    English,   // English whatever the environment
};

// Where the program's settings keep the choice: [General] Language=system, ja or en.
inline constexpr std::string_view kGeneralSection = "General";
inline constexpr std::string_view kLanguageKey = "Language";

// The choice kept in `settings`; System when the entry is missing or holds anything but
// system, ja or en (in any ASCII case).
LanguageChoice readLanguageChoice(const ProgramSettings& settings);

// Keeps `choice` in `settings`.
Status writeLanguageChoice(ProgramSettings& settings, LanguageChoice choice);

// The language of `choice` when the environment chooses `environment`.
Language chosenLanguage(LanguageChoice choice, Language environment);

// The windows' language: the choice kept in `settings`, else the environment's.
Language windowsLanguage(const ProgramSettings& settings);

}  // namespace ksynth
