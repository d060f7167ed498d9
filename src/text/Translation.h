#pragma once

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

// The language the program speaks to its user. Every text a user reads is written in the code in
// English and passed through `translated`, which gives it in the current language from the
// catalog compiled into the program (po/ja.po). The source texts are found in the sources by
// xgettext, which knows `translated` and `translatable` as the markers; a check in the tests
// fails when one has no Japanese.
//
//     Error{translated("Cannot read standard input.")}
//     translated("%1 of %2 inputs could not be made:", failed, total)
//
// Placeholders are Qt's: %1 to %9, each the argument of that number, in any order and as often
// as the translation needs (msgfmt checks that a translation uses the same ones).
namespace ksynth::text {

enum class Language { English, Japanese };

// Makes `language` the language of every translation from now on, on any thread. Set at start,
// and by the windows' Language menu.
void setLanguage(Language language);

// The language set last. Until one is set, the environment's (languageOfEnvironment in
// text/LocaleLanguage.h), read at the first call.
Language currentLanguage();

// `english` in `language`: the catalog's translation, or `english` itself for English and for a
// text the catalog does not hold.
std::string translatedIn(Language language, std::string_view english);

// `english` in the current language.
std::string translated(std::string_view english);

// `pattern` with each placeholder %1 to %9 replaced by that argument (counted from 1). A
// placeholder without its argument, and a % followed by anything but a digit 1 to 9, stay as
// they are. Arguments are put in as they are: a % in an argument is never read as a placeholder.
std::string withArguments(std::string_view pattern, std::span<const std::string> arguments);

// An argument of `translated` as text: strings as they are, integers in decimal.
inline std::string argumentText(std::string_view text) {
    return std::string(text);
}
inline std::string argumentText(std::integral auto number) {
    return std::to_string(number);
}

// `english` in the current language, its placeholders filled with `arguments` (strings or
// integers; a number with a fraction is formatted by the caller, e.g. with plainDecimal).
template <class... Arguments>
requires(sizeof...(Arguments) > 0 && sizeof...(Arguments) <= 9) std::string
    translated(std::string_view english, const Arguments&... arguments) {
    const std::array<std::string, sizeof...(Arguments)> texts{argumentText(arguments)...};
    return withArguments(translated(english), texts);
}

// Marks `english` as a text to translate where it stands in a table or a constant, without
// translating it there: the code passes it through `translated` when it is shown, in the language
// of that moment.
constexpr std::string_view translatable(std::string_view english) {
    return english;
}

}  // namespace ksynth::text
