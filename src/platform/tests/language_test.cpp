/*
 * Checks that the language choice is stored in the settings file as General/Language, that stored
 * codes are read back ignoring case with any unknown value meaning System, and that a choice other
 * than System overrides the environment's language for the windows.
 */
#include "platform/Language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LanguageChoice, IsKeptInTheSettingsAndAnythingUnknownReadsAsTheSystems) {
    TemporaryFolder folder;
    ProgramSettings settings(folder / "ksynth.ini");
    // No settings file yet reads as System.
    EXPECT_EQ(readLanguageChoice(settings), LanguageChoice::System);  // no file yet

    ASSERT_TRUE(writeLanguageChoice(settings, LanguageChoice::Japanese));
    // The file holds exactly this section and key after the first write.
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
    // With LANG Japanese and nothing stored, the windows follow the environment; a stored English
    // then overrides it.
    const testing::LocaleForTest japanese({"LANG=ja_JP.UTF-8"});
    EXPECT_EQ(windowsLanguage(settings), Language::Japanese);
    ASSERT_TRUE(writeLanguageChoice(settings, LanguageChoice::English));
    EXPECT_EQ(windowsLanguage(settings), Language::English);
}

}  // namespace
}  // namespace ksynth
