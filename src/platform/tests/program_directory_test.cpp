#include <gtest/gtest.h>

#include "platform/ProgramDirectory.h"

namespace ksynth {
namespace {

TEST(ProgramDirectory, AddsExactlyOneTrailingSeparator) {
    EXPECT_EQ(appDirFrom("/opt/ksynth"), "/opt/ksynth/");
    EXPECT_EQ(appDirFrom("/opt/ksynth/"), "/opt/ksynth/");
    EXPECT_EQ(appDirFrom("/"), "/");
}

TEST(ProgramDirectory, FormsPathsWithoutDoublingTheSeparator) {
    EXPECT_EQ(underAppDir(appDirFrom("/"), paths::toneFile), "/WavData/Kosc.wav");
    EXPECT_EQ(underAppDir(appDirFrom("/tools/synth"), "/tonetmp/x-3.dat"),
              "/tools/synth/tonetmp/x-3.dat");
    EXPECT_EQ(underAppDir("/tools/synth/", "KSHelp.htm"), "/tools/synth/KSHelp.htm");
}

}  // namespace
}  // namespace ksynth
