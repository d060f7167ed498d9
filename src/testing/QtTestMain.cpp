#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/Controls.h"
#include "testing/TestLanguage.h"

int main(int argc, char** argv) {
    // Test discovery runs this binary at build time, before any environment of CTest applies.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication application(argc, argv);
    // The windows are tested in the style the program gives them, whatever the desktop's.
    ksynth::useDesignedStyle();
    ksynth::testing::useTestLanguage();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
