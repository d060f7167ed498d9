/*
 * Puts test programs into a known language and locale: the Japanese text language by default,
 * another language for a scope, this process's locale variables for a scope, or a prepared
 * environment for a program the test starts. Each guard restores what it changed when it is
 * destroyed, so it must outlive the code that depends on it.
 */
#include "TestLanguage.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace ksynth::testing {
namespace {

constexpr std::array<std::string_view, 4> kLocaleVariables = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                              "LANG"};

// Whether the environment entry `entry` ("NAME=value") sets one of kLocaleVariables.
bool setsLocaleVariable(std::string_view entry) {
    for (std::string_view name : kLocaleVariables) {
        // The name must be followed at once by '=', so an entry such as LANGUAGES=x or one that is
        // only LANG is not counted.
        if (entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=') {
            return true;
        }
    }
    return false;
}

}  // namespace

void useTestLanguage() {
    text::setLanguage(text::Language::Japanese);
}

LanguageForTest::LanguageForTest(text::Language language) {
    text::setLanguage(language);
}

LanguageForTest::~LanguageForTest() {
    useTestLanguage();
}

LocaleForTest::LocaleForTest(std::initializer_list<std::string_view> locale) {
    for (std::string_view name : kLocaleVariables) {
        const std::string variable(name);
        const char* value = std::getenv(variable.c_str());
        // An unset variable is saved as nullopt, so the destructor unsets it again rather than
        // setting it to an empty value.
        m_saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(variable.c_str());
    }
    // Each given entry is split at its first '=': "LANG=ja_JP.UTF-8" sets LANG to ja_JP.UTF-8.
    for (std::string_view entry : locale) {
        const std::size_t equals = entry.find('=');
        ::setenv(std::string(entry.substr(0, equals)).c_str(),
                 std::string(entry.substr(equals + 1)).c_str(), 1);
    }
}

LocaleForTest::~LocaleForTest() {
    for (const auto& [name, value] : m_saved) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

std::vector<std::string> environmentWithLocale(std::initializer_list<std::string_view> locale) {
    std::vector<std::string> environment;
    // environ is the process's current environment, so a value set by a living LocaleForTest is
    // filtered out here as well.
    for (char** entry = environ; *entry; ++entry) {
        if (!setsLocaleVariable(*entry)) environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), locale.begin(), locale.end());
    return environment;
}

std::vector<char*> environmentPointers(std::vector<std::string>& environment) {
    std::vector<char*> pointers;
    // The pointers point into the strings of `environment`, which must stay alive and unchanged
    // until the program has been started with them.
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace ksynth::testing
