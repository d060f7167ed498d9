/*
 * Holds the windows in one language for the object's life.
 */
#include "WindowsLanguageForTest.h"

#include "platform/LanguageSwitch.h"
#include "testing/TestLanguage.h"

namespace ksynth::testing {

WindowsLanguageForTest::WindowsLanguageForTest(text::Language language) {
    switchWindowsLanguage(language);
}

WindowsLanguageForTest::~WindowsLanguageForTest() {
    switchWindowsLanguage(text::Language::English);
    // Last, so Qt's texts stay English while the program's own return to the tests' language.
    useTestLanguage();
}

}  // namespace ksynth::testing
