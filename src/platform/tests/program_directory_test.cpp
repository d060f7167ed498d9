#include <gtest/gtest.h>

#include <filesystem>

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

TEST(ProgramDirectory, TheRunningProgramsDirectoryHoldsItsExecutable) {
    const std::string appDir = runningAppDir();
    EXPECT_TRUE(appDir.ends_with("/"));
    EXPECT_TRUE(std::filesystem::is_regular_file(appDir + "platform_test")) << appDir;
    EXPECT_EQ(shippedFilePath(appDir, paths::headerTemplate), appDir + "whead.dat");
}

}  // namespace
}  // namespace ksynth
