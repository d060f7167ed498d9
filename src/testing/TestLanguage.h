#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Translation.h"

// The language the tests run in. The tests assert the texts a Japanese user reads, so every test
// program speaks Japanese from its start (useTestLanguage, called by the tests' mains); a test
// of another language sets it for itself and puts it back (LanguageForTest).
namespace ksynth::testing {

void useTestLanguage();

// Speaks `language` while it lives, then Japanese again.
class LanguageForTest {
public:
    explicit LanguageForTest(text::Language language);
    ~LanguageForTest();
    LanguageForTest(const LanguageForTest&) = delete;
    LanguageForTest& operator=(const LanguageForTest&) = delete;
};

// Sets the variables of this process that choose a language (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) to `locale` ("NAME=value" each; those not given are unset) while it lives, then puts
// them back.
class LocaleForTest {
public:
    explicit LocaleForTest(std::initializer_list<std::string_view> locale);
    ~LocaleForTest();
    LocaleForTest(const LocaleForTest&) = delete;
    LocaleForTest& operator=(const LocaleForTest&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;  // name, value
};

// This process's environment for a program it starts, with the variables that choose a
// language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) replaced by `locale` ("NAME=value" each, as are
// the entries given): {"LANG=ja_JP.UTF-8"} for a program that speaks Japanese, {"LANG=C"} for
// English.
std::vector<std::string> environmentWithLocale(std::initializer_list<std::string_view> locale);

// `environment`'s entries as execve takes them: pointers into the strings, then a null pointer.
std::vector<char*> environmentPointers(std::vector<std::string>& environment);

}  // namespace ksynth::testing
