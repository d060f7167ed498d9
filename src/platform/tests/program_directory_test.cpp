#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ProgramDirectory.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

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
    EXPECT_EQ(shippedFilePath("/usr/share/ksynth/", paths::headerTemplate),
              "/usr/share/ksynth/whead.dat");
}

TEST(ProgramDirectory, TheRunningExecutablesFolderHoldsIt) {
    EXPECT_TRUE(fs::is_regular_file(runningExecutableDir() / "platform_test"))
        << runningExecutableDir();
}

// An install's layout in a temporary prefix: bin, libexec/ksynth and share/ksynth.
class ProgramFoldersTest : public ::testing::Test {
protected:
    ProgramFoldersTest() {
        for (const char* folder : {"bin", "libexec/ksynth", "share/ksynth", "build/program"}) {
            fs::create_directories(prefix / folder);
        }
        for (const char* folder : {"share/ksynth", "build/program"}) {
            testing::writeBytes(prefix / folder / "whead.dat", testing::canonicalHeader(22050, 0));
        }
    }
    std::string dir(const std::string& relative) const {
        return appDirFrom((prefix / relative).string());
    }

    TemporaryFolder prefix;
    const fs::path dataHome = prefix / "home/.local/share";
};

TEST_F(ProgramFoldersTest, AWritableFolderWithTheShippedFilesIsBothFolders) {
    const ProgramFolders folders =
        programFolders(prefix / "build/program", "../share/ksynth", dataHome);
    EXPECT_EQ(folders.programDir, dir("build/program"));
    EXPECT_EQ(folders.shippedDir, dir("build/program"));
}

TEST_F(ProgramFoldersTest, AnInstalledProgramReadsTheInstallsFilesAndWritesInTheUsersFolder) {
    struct Case {
        const char* executableDir;
        fs::path installedShippedDir;
    };
    const Case cases[] = {
        {"bin", "../share/ksynth"},
        {"libexec/ksynth", "../../share/ksynth"},
        {"bin", prefix / "share/ksynth"},  // an absolute folder is taken as it is
    };
    for (const Case& c : cases) {
        const ProgramFolders folders =
            programFolders(prefix / c.executableDir, c.installedShippedDir, dataHome);
        EXPECT_EQ(folders.shippedDir, dir("share/ksynth")) << c.executableDir;
        EXPECT_EQ(folders.programDir, appDirFrom((dataHome / "ksynth").string()))
            << c.executableDir;
        EXPECT_FALSE(fs::exists(dataHome)) << "deciding creates nothing";
    }
}

TEST_F(ProgramFoldersTest, AReadOnlyFolderWithTheShippedFilesKeepsThemButWritesElsewhere) {
    // Root passes the system's checks, but the program writes nowhere that no one may write.
    const fs::path program = prefix / "build/program";
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    const ProgramFolders folders = programFolders(program, "../share/ksynth", dataHome);
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(folders.shippedDir, dir("build/program"));
    EXPECT_EQ(folders.programDir, appDirFrom((dataHome / "ksynth").string()));
}

TEST(ProgramDirectory, TheUsersDataFolderFollowsTheBaseDirectories) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        fs::path expected;
    };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me"},
        {nullptr, "/home/me", "/home/me/.local/share"},
        {"", "/home/me", "/home/me/.local/share"},
        {"relative/data", "/home/me", "/home/me/.local/share"},  // ignored, as if unset
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataHomeFrom(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)");
    }
}

TEST(ProgramDirectory, TheCommandStartsTheWindowsBesideItOrFromTheInstall) {
    TemporaryFolder prefix;
    fs::create_directories(prefix / "bin");
    EXPECT_EQ(windowsProgramPath(prefix / "bin", "../libexec/ksynth"),
              prefix / "libexec/ksynth/ksynth-windows");
    testing::writeBytes(prefix / "bin/ksynth-windows", {});
    EXPECT_EQ(windowsProgramPath(prefix / "bin", "../libexec/ksynth"),
              prefix / "bin/ksynth-windows");
}

}  // namespace
}  // namespace ksynth
