#pragma once

#include <string_view>

#include "text/Translation.h"

// The language the user's environment chooses, read as GNU programs read it for their messages.
namespace ksynth::text {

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

}  // namespace ksynth::text
