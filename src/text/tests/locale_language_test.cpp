/*
 * Checks the language choice three ways: languageFromLocale over a table of variable sets,
 * languageOfEnvironment under testing::LocaleForTest, and currentLanguage in a separately spawned
 * probe. The probe is needed because currentLanguage keeps the first language it stores or is
 * given.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "testing/TestLanguage.h"
#include "text/LocaleLanguage.h"

namespace ksynth::text {
namespace {

TEST(LanguageFromLocale, FollowsTheLocaleVariablesAsGnuProgramsDo) {
    constexpr Language en = Language::English;
    constexpr Language ja = Language::Japanese;
    // C.UTF-8 is not C to this code, which matches only the exact names C and POSIX. Beside it
    // LANGUAGE is read, and alone its language part gives English as one other than ja.
    const struct {
        LocaleVariables variables;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        // In "::en:" the empty entries name no language the program speaks and are passed over, so
        // en decides.
        Language expected;
    } cases[] = {
        {{"", "", "", ""}, en},
        {{"", "", "", "ja_JP.UTF-8"}, ja},
        {{"", "", "", "ja"}, ja},
        {{"", "", "", "ja_JP.eucJP@mod"}, ja},
        {{"", "", "", "en_US.UTF-8"}, en},
        {{"", "", "", "de_DE.UTF-8"}, en},
        {{"", "", "", "jv_ID"}, en},
        {{"", "", "", "C.UTF-8"}, en},
        // LC_ALL before LC_MESSAGES before LANG.
        {{"", "C", "", "ja_JP.UTF-8"}, en},
        {{"", "ja_JP.UTF-8", "C", "C"}, ja},
        {{"", "", "ja_JP.UTF-8", "C"}, ja},
        {{"", "", "en_US.UTF-8", "ja_JP.UTF-8"}, en},
        // LANGUAGE is read only beside a locale that is not C or POSIX.
        {{"ja", "", "", "C"}, en},
        {{"ja", "POSIX", "", "ja_JP.UTF-8"}, en},
        {{"ja", "", "", ""}, en},
        {{"ja", "", "", "C.UTF-8"}, ja},
        {{"ja:en", "", "", "en_US.UTF-8"}, ja},
        {{"en_GB:ja", "", "", "ja_JP.UTF-8"}, en},
        // Its first entry the program speaks decides; without one, the locale does.
        {{"fr:ja_JP", "", "", "de_DE.UTF-8"}, ja},
        {{"fr:de", "", "", "ja_JP.UTF-8"}, ja},
        {{"::en:", "", "", "ja_JP.UTF-8"}, en},
    };
    for (const auto& c : cases) {
        const LocaleVariables& v = c.variables;
        EXPECT_EQ(languageFromLocale(v), c.expected)
            << "LANGUAGE=" << v.language << " LC_ALL=" << v.lcAll << " LC_MESSAGES=" << v.lcMessages
            << " LANG=" << v.lang;
    }
}

TEST(LanguageOfEnvironment, ReadsEachOfTheFourVariables) {
    const struct {
        std::initializer_list<std::string_view> locale;
        Language expected;
    } cases[] = {
        {{"LANG=ja_JP.UTF-8"}, Language::Japanese},
        {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, Language::Japanese},
        {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, Language::Japanese},
        {{"LANGUAGE=ja", "LANG=en_US.UTF-8"}, Language::Japanese},
        {{"LANGUAGE=ja", "LANG=C"}, Language::English},
        {{}, Language::English},
    };
    for (const auto& c : cases) {
        const testing::LocaleForTest locale(c.locale);
        // The case's first assignment names it when a check fails.
        EXPECT_EQ(languageOfEnvironment(), c.expected) << *c.locale.begin();
    }
}

// The language a program that sets none speaks in the environment with `locale`: the probe's
// exit status tells it.
std::optional<Language> languageOfAProgramThatSetsNone(
    std::initializer_list<std::string_view> locale) {
    // posix_spawn gives the child `pointers` as its environment instead of this process's, so only
    // what environmentWithLocale builds decides the probe's language.
    std::vector<std::string> environment = testing::environmentWithLocale(locale);
    std::vector<char*> pointers = testing::environmentPointers(environment);
    // KSYNTH_LANGUAGE_PROBE holds the path of the probe program, which also serves as its only
    // argument.
    std::string program = KSYNTH_LANGUAGE_PROBE;
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, pointers.data()) != 0) {
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A probe ended by a signal gives nothing. So does exit status 1, where its translation and
    // its currentLanguage disagree, and so does any other status.
    if (!WIFEXITED(status)) return std::nullopt;
    if (WEXITSTATUS(status) == 10) return Language::English;
    if (WEXITSTATUS(status) == 11) return Language::Japanese;
    return std::nullopt;
}

// A separate process is needed because currentLanguage reads the environment once and keeps the
// result. The third case shows LANGUAGE outranking an English LANG.
TEST(CurrentLanguage, IsTheEnvironmentsInAProgramThatSetsNone) {
    EXPECT_EQ(languageOfAProgramThatSetsNone({"LANG=ja_JP.UTF-8"}), Language::Japanese);
    EXPECT_EQ(languageOfAProgramThatSetsNone({"LANG=C"}), Language::English);
    EXPECT_EQ(languageOfAProgramThatSetsNone({"LANGUAGE=ja", "LANG=en_GB.UTF-8"}),
              Language::Japanese);
}

}  // namespace
}  // namespace ksynth::text
