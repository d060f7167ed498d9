/*
 * Checks how the program finds its folders: appDirFrom and underAppDir join paths with a single
 * separator, and programFolders decides from the executable's folder where shipped files are read
 * and where the program writes. renderFolder and dialogStartFolder build on that decision, and
 * isInstalled tells the two layouts apart. userDirFrom and dataHomeFrom take the file text and
 * environment values as arguments, so their cases need no real environment. The fixture lays out
 * an install under a temporary prefix, with whead.dat placed only in the folders that hold the
 * shipped files.
 */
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
    // A separator is added only when missing, and the root stays "/".
    EXPECT_EQ(appDirFrom("/opt/ksynth"), "/opt/ksynth/");
    EXPECT_EQ(appDirFrom("/opt/ksynth/"), "/opt/ksynth/");
    EXPECT_EQ(appDirFrom("/"), "/");
}

TEST(ProgramDirectory, FormsPathsWithoutDoublingTheSeparator) {
    EXPECT_EQ(underAppDir(appDirFrom("/"), paths::toneFile), "/WavData/Kosc.wav");
    // A leading separator on the relative part is not doubled.
    EXPECT_EQ(underAppDir(appDirFrom("/tools/synth"), "/tonetmp/x-3.dat"),
              "/tools/synth/tonetmp/x-3.dat");
    EXPECT_EQ(underAppDir("/tools/synth/", "KSHelp.htm"), "/tools/synth/KSHelp.htm");
    EXPECT_EQ(shippedFilePath("/usr/share/ksynth/", paths::headerTemplate),
              "/usr/share/ksynth/whead.dat");
}

TEST(ProgramDirectory, TheRunningExecutablesFolderHoldsIt) {
    // The test binary, platform_test, must lie in the folder this reports, which is printed
    // otherwise.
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
            // bin and libexec/ksynth get no whead.dat, so only the installed relative folder can
            // lead from them to shipped files.
            testing::writeBytes(prefix / folder / "whead.dat", testing::canonicalHeader(22050, 0));
        }
    }
    // Running the path through appDirFrom gives expected values the same trailing separator as the
    // results.
    std::string dir(const std::string& relative) const {
        return appDirFrom((prefix / relative).string());
    }

    TemporaryFolder prefix;
    // The fixture never creates this folder, and the installed cases check that it still does not
    // exist.
    const fs::path dataHome = prefix / "home/.local/share";
};

TEST_F(ProgramFoldersTest, AWritableFolderWithTheShippedFilesIsBothFolders) {
    const ProgramFolders folders =
        programFolders(prefix / "build/program", "../share/ksynth", dataHome);
    // build/program holds whead.dat and can be written, so both results are the executable's
    // folder.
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
    // From bin, "../share/ksynth" reaches prefix/share/ksynth; from libexec/ksynth,
    // "../../share/ksynth" reaches the same folder.
    for (const Case& c : cases) {
        const ProgramFolders folders =
            programFolders(prefix / c.executableDir, c.installedShippedDir, dataHome);
        EXPECT_EQ(folders.shippedDir, dir("share/ksynth")) << c.executableDir;
        // Writes go to ksynth under the given data folder.
        EXPECT_EQ(folders.programDir, appDirFrom((dataHome / "ksynth").string()))
            << c.executableDir;
        EXPECT_FALSE(fs::exists(dataHome)) << "deciding creates nothing";
    }
}

TEST_F(ProgramFoldersTest, AReadOnlyFolderWithTheShippedFilesKeepsThemButWritesElsewhere) {
    // Root passes the system's checks, but the program writes nowhere that no one may write.
    const fs::path program = prefix / "build/program";
    // Only read and search are left; full permissions come back right after the call.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    const ProgramFolders folders = programFolders(program, "../share/ksynth", dataHome);
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(folders.shippedDir, dir("build/program"));
    EXPECT_EQ(folders.programDir, appDirFrom((dataHome / "ksynth").string()));
}

TEST_F(ProgramFoldersTest, RendersGoIntoMkfileInTheBuildTreeAndIntoTheMusicFolderInstalled) {
    // The build tree passes an empty installed folder and still finds whead.dat beside the
    // executable.
    const ProgramFolders built = programFolders(prefix / "build/program", "", dataHome);
    const ProgramFolders installed = programFolders(prefix / "bin", "../share/ksynth", dataHome);
    EXPECT_FALSE(isInstalled(built));
    EXPECT_TRUE(isInstalled(installed));
    const UserFolders user{.home = "/home/me", .documents = "/home/me/Docs", .music = "/m/Music"};
    // Built, renders go to Mkfile in the program folder; installed, to KSynthesizer in the music
    // folder, or in home when no music folder is given.
    EXPECT_EQ(renderFolder(built, user), prefix / "build/program/Mkfile");
    EXPECT_EQ(renderFolder(installed, user), "/m/Music/KSynthesizer");
    EXPECT_EQ(renderFolder(installed, UserFolders{.home = "/home/me"}), "/home/me/KSynthesizer");
}

// Installed, a dialog starts in the folder last used, else documents, else music, else home,
// skipping any that is missing or hidden; in the build tree always in the program directory.
TEST_F(ProgramFoldersTest, DialogsStartWhereTheUserKeepsFilesNeverInAHiddenFolder) {
    const fs::path home = prefix / "home";
    // gone and Missing are left absent, so the cases that name them fall back.
    for (const char* folder : {"Documents", "Music", "songs", ".secret/songs", ".local/share"}) {
        fs::create_directories(home / folder);
    }
    const ProgramFolders built = programFolders(prefix / "build/program", "", dataHome);
    const ProgramFolders installed = programFolders(prefix / "bin", "../share/ksynth", dataHome);
    const UserFolders user{.home = home, .documents = home / "Documents", .music = home / "Music"};
    struct Case {
        fs::path lastUsed;
        UserFolders user;
        fs::path expected;
    };
    // ".secret/songs" is hidden through its parent and ".local/share" through ".local", and both
    // fall back to Documents.
    const Case cases[] = {
        {home / "songs", user, home / "songs"},
        {"", user, home / "Documents"},
        {home / "gone", user, home / "Documents"},
        {home / ".secret/songs", user, home / "Documents"},
        {home / ".local/share", user, home / "Documents"},
        {"", {home, home / "Missing", home / "Music"}, home / "Music"},
        {"", {home, home / "Missing", home / "Gone"}, home},
        {"", {home, "", ""}, home},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialogStartFolder(installed, c.lastUsed, c.user), c.expected) << c.lastUsed;
        // The build tree gives the program folder whatever the last used and user folders are.
        EXPECT_EQ(dialogStartFolder(built, c.lastUsed, c.user), built.programDir) << c.lastUsed;
    }
}

// As xdg-user-dir reads user-dirs.dirs: the last line of the name counts; "$HOME" or an
// absolute path; escapes undone; anything else is skipped; the environment, then home, stand in.
TEST(ProgramDirectory, TheUsersMusicFolderIsReadAsXdgUserDirReadsIt) {
    struct Case {
        const char* text;
        const char* environment;
        fs::path expected;
    };
    // "$HOMEX" is not "$HOME" followed by a separator or the end, so that line is skipped and,
    // with no environment value, home stands in; "$HOME/" gives home without a trailing separator.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", nullptr, "/home/me/Music"},
        {"# comment\r\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\n  XDG_MUSIC_DIR=\"$HOME/Mu sik\"\r\n",
         nullptr, "/home/me/Mu sik"},
        {"XDG_MUSIC_DIR=\"/srv/music\"\nXDG_MUSIC_DIR=\"$HOME/Later\"\n", nullptr,
         "/home/me/Later"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", nullptr, "/home/me"},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", nullptr, "/home/me"},
        {"XDG_MUSIC_DIR=\"/srv/\\\"quoted\\\"\"\n", nullptr, "/srv/\"quoted\""},
        {"XDG_MUSIC_DIR=\"Music\"\n", "/env/music", "/env/music"},  // relative: skipped
        {"XDG_MUSIC_DIR=\"$HOMEX/Music\"\n", nullptr, "/home/me"},
        {"XDG_MUSIC_DIR=\"/unterminated\n", nullptr, "/home/me"},
        {"", "/env/music", "/env/music"},
        {"", "relative", "/home/me"},
        {"", nullptr, "/home/me"},
    };
    for (const Case& c : cases) {
        // The arguments are the file text, the name between XDG_ and _DIR, the environment value
        // and the home folder.
        EXPECT_EQ(userDirFrom(c.text, "MUSIC", c.environment, "/home/me"), c.expected) << c.text;
    }
    // A name the text does not define falls back to home.
    EXPECT_EQ(userDirFrom("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "DOCUMENTS", nullptr, "/home/me"),
              "/home/me");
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
    // With no ksynth-windows beside the command, the path is formed from the install folder
    // relative to bin with the ".." resolved, and the file there need not exist.
    EXPECT_EQ(windowsProgramPath(prefix / "bin", "../libexec/ksynth"),
              prefix / "libexec/ksynth/ksynth-windows");
    // An empty file of that name beside the command is enough for it to be chosen.
    testing::writeBytes(prefix / "bin/ksynth-windows", {});
    EXPECT_EQ(windowsProgramPath(prefix / "bin", "../libexec/ksynth"),
              prefix / "bin/ksynth-windows");
}

}  // namespace
}  // namespace ksynth
