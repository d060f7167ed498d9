#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "testing/TestLanguage.h"

// The desktop helpers' tests run as on a desktop that asks for another style than the windows'
// own, through the variable Qt reads for it, so that they show the program keeps its own.
int main(int argc, char** argv) {
    // Test discovery runs this binary at build time, before any environment of CTest applies.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_STYLE_OVERRIDE", "Windows", 1);
    QApplication application(argc, argv);
    ksynth::testing::useTestLanguage();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
