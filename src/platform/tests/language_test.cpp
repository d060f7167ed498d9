#include "platform/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(LanguageFromLocale, FollowsTheLocaleVariablesAsGnuProgramsDo) {
    constexpr Language en = Language::English;
    constexpr Language ja = Language::Japanese;
    const struct {
        LocaleVariables variables;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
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

// Sets the locale variables of this process while it lives, and puts them back.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const LocaleVariables& variables) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (const char* value = std::getenv(kNames[i])) m_saved[i] = value;
        }
        set(0, variables.language);
        set(1, variables.lcAll);
        set(2, variables.lcMessages);
        set(3, variables.lang);
    }
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (m_saved[i]) {
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }

private:
    void set(std::size_t i, std::string_view value) {
        if (value.empty()) {
            ::unsetenv(kNames[i]);
        } else {
            ::setenv(kNames[i], std::string(value).c_str(), 1);
        }
    }

    static constexpr std::array<const char*, 4> kNames = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                          "LANG"};
    std::array<std::optional<std::string>, 4> m_saved;
};

TEST(LanguageOfEnvironment, ReadsEachOfTheFourVariables) {
    const struct {
        LocaleVariables variables;
        Language expected;
    } cases[] = {
        {{"", "", "", "ja_JP.UTF-8"}, Language::Japanese},
        {{"", "ja_JP.UTF-8", "", "C"}, Language::Japanese},
        {{"", "", "ja_JP.UTF-8", "C"}, Language::Japanese},
        {{"ja", "", "", "en_US.UTF-8"}, Language::Japanese},
        {{"ja", "", "", "C"}, Language::English},
    };
    for (const auto& c : cases) {
        const LocaleEnvironment environment(c.variables);
        EXPECT_EQ(languageOfEnvironment(), c.expected) << c.variables.lang;
    }
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LanguageChoice, IsKeptInTheSettingsAndAnythingUnknownReadsAsTheSystems) {
    TemporaryFolder folder;
    ProgramSettings settings(folder / "ksynth.ini");
    EXPECT_EQ(readLanguageChoice(settings), LanguageChoice::System);  // no file yet

    ASSERT_TRUE(writeLanguageChoice(settings, LanguageChoice::Japanese));
    EXPECT_EQ(contents(settings.file()), "[General]\nLanguage=ja\n");
    for (LanguageChoice choice :
         {LanguageChoice::English, LanguageChoice::System, LanguageChoice::Japanese}) {
        ASSERT_TRUE(writeLanguageChoice(settings, choice));
        EXPECT_EQ(readLanguageChoice(settings), choice);
    }

    const struct {
        const char* value;
        LanguageChoice expected;
    } values[] = {
        {"ja", LanguageChoice::Japanese},   {"JA", LanguageChoice::Japanese},
        {"en", LanguageChoice::English},    {"En", LanguageChoice::English},
        {"system", LanguageChoice::System}, {"", LanguageChoice::System},
        {"fr", LanguageChoice::System},     {"japanese", LanguageChoice::System},
        {"ja_JP", LanguageChoice::System},
    };
    for (const auto& v : values) {
        ASSERT_TRUE(settings.setValue("General", "Language", v.value));
        EXPECT_EQ(readLanguageChoice(settings), v.expected) << v.value;
    }
}

TEST(LanguageChoice, OverridesTheEnvironmentForTheWindowsUnlessItIsTheSystems) {
    for (Language environment : {Language::English, Language::Japanese}) {
        EXPECT_EQ(chosenLanguage(LanguageChoice::System, environment), environment);
        EXPECT_EQ(chosenLanguage(LanguageChoice::Japanese, environment), Language::Japanese);
        EXPECT_EQ(chosenLanguage(LanguageChoice::English, environment), Language::English);
    }

    TemporaryFolder folder;
    ProgramSettings settings(folder / "ksynth.ini");
    const LocaleEnvironment japanese({"", "", "", "ja_JP.UTF-8"});
    EXPECT_EQ(windowsLanguage(settings), Language::Japanese);
    ASSERT_TRUE(writeLanguageChoice(settings, LanguageChoice::English));
    EXPECT_EQ(windowsLanguage(settings), Language::English);
}

}  // namespace
}  // namespace ksynth
