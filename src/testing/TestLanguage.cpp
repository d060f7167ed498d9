#include "TestLanguage.h"

#include <unistd.h>

#include <array>

namespace ksynth::testing {

void useTestLanguage() {
    text::setLanguage(text::Language::Japanese);
}

LanguageForTest::LanguageForTest(text::Language language) {
    text::setLanguage(language);
}

LanguageForTest::~LanguageForTest() {
    useTestLanguage();
}

std::vector<std::string> environmentWithLocale(std::initializer_list<std::string_view> locale) {
    constexpr std::array<std::string_view, 4> kChoosing = {
        "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable = *entry;
        bool choosing = false;
        for (std::string_view name : kChoosing) choosing = choosing || variable.starts_with(name);
        if (!choosing) environment.emplace_back(variable);
    }
    environment.insert(environment.end(), locale.begin(), locale.end());
    return environment;
}

std::vector<char*> environmentPointers(std::vector<std::string>& environment) {
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace ksynth::testing
