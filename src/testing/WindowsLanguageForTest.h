#pragma once

#include "text/Translation.h"

namespace ksynth::testing {

// The windows speak `language` while it lives (switchWindowsLanguage: the program's texts and
// Qt's own, every window told), whatever a test switches to meanwhile; then the tests' Japanese
// again, with Qt's own texts in English as the other tests expect them. The windows are told of
// that last change when messages next run.
class WindowsLanguageForTest {
public:
    explicit WindowsLanguageForTest(text::Language language);
    ~WindowsLanguageForTest();
    WindowsLanguageForTest(const WindowsLanguageForTest&) = delete;
    WindowsLanguageForTest& operator=(const WindowsLanguageForTest&) = delete;
};

}  // namespace ksynth::testing
