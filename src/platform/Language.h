#pragma once

#include <string_view>

#include "platform/ProgramSettings.h"
#include "platform/Result.h"
#include "text/LocaleLanguage.h"
#include "text/Translation.h"

// Which language the program speaks: the user's environment decides as it does for GNU
// programs (text::languageOfEnvironment), and a choice kept in the program's settings (the
// windows' Language menu) overrides it for the windows. The command line follows the
// environment alone.
namespace ksynth {

using text::Language;

// The language chosen in the windows' Language menu.
enum class LanguageChoice {
    System,    // as the environment chooses (text::languageOfEnvironment)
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
