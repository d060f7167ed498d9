#include <gtest/gtest.h>

#include "testing/TestLanguage.h"

// The main of the tests of the pure code.
int main(int argc, char** argv) {
    ksynth::testing::useTestLanguage();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
