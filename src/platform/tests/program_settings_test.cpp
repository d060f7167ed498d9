/*
 * Checks ProgramSettings, which reads and changes one settings file in the profile format and
 * reports a failed change as a Status carrying a message. The file's default place comes from
 * XDG_CONFIG_HOME, else the home folder. Reading gives the caller's default when the file is
 * missing, a folder, a device, unreadable or larger than kMaxProgramSettingsSize. A change creates
 * missing folders and keeps the other lines. It is refused, with a message naming the folder and
 * the reason, when the result would be too large or the key or value would not read back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ProgramSettings.h"
#include "testing/FileFaults.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProgramSettingsFile, LiesInTheUsersConfigurationFolder) {
    const struct {
        const char* xdgConfigHome;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/ksynth/ksynth.ini"},
        {nullptr, "/home/u", "/home/u/.config/ksynth/ksynth.ini"},
        {"", "/home/u", "/home/u/.config/ksynth/ksynth.ini"},
        // A relative path is ignored, as if the variable were unset.
        {"cfg", "/home/u", "/home/u/.config/ksynth/ksynth.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramSettings::defaultFileFrom(c.xdgConfigHome, c.home), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
    }
    // defaultFile reads the real environment, so only its name and that it is absolute are
    // checked.
    EXPECT_EQ(ProgramSettings::defaultFile().filename(), "ksynth.ini");
    EXPECT_TRUE(ProgramSettings::defaultFile().is_absolute());
}

TEST(ProgramSettingsFile, ReadsAsEmptyWhenMissingUnreadableOrTooLarge) {
    TemporaryFolder folder;
    const std::string entry = "[Locks]\nVolume=1\n";
    std::string largest = entry + ";";
    // entry plus ';' starts a comment line padded with x to kMaxProgramSettingsSize - 1 bytes, and
    // the final break makes it exactly the limit; larger.ini adds one byte more.
    largest.resize(kMaxProgramSettingsSize - 1, 'x');
    largest += "\n";
    fs::create_directory(folder / "folder.ini");
    put(folder / "largest.ini", largest);
    put(folder / "larger.ini", largest + "\n");
    put(folder / "plain.ini", "; mine\r\n[locks]\r\n volume = 1 \r\n");
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"missing.ini", "fallback"}, {"folder.ini", "fallback"}, {"larger.ini", "fallback"},
        {"largest.ini", "1"},        {"plain.ini", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramSettings(folder / c.name).value("Locks", "Volume", "fallback"), c.expected)
            << c.name;
    }
    // /dev/zero has no end, so the read must stop and give the default.
    EXPECT_EQ(ProgramSettings("/dev/zero").value("Locks", "Volume", "fallback"), "fallback");

    const fs::path secret = folder / "secret.ini";
    put(secret, entry);
    ::chmod(secret.c_str(), 0600);
    // The reader's result is turned into an empty string only when it fell back to "no".
    EXPECT_EQ(testing::asOrdinaryUser([&]() -> std::string {
                  const std::string value = ProgramSettings(secret).value("Locks", "Volume", "no");
                  return value == "no" ? "" : "read a file without permission to read it";
              }),
              "");
}

TEST(ProgramSettingsFile, AChangeMakesTheFolderAndKeepsEveryOtherLine) {
    TemporaryFolder folder;
    ProgramSettings settings(folder / "config" / "ksynth" / "ksynth.ini");
    // The folders config/ksynth are created along with the file, which is written with LF.
    ASSERT_TRUE(settings.setValue("Synthesizer", "PlayOnChange", "1"));
    EXPECT_EQ(contents(settings.file()), "[Synthesizer]\nPlayOnChange=1\n");
    EXPECT_EQ(settings.value("synthesizer", "playonchange", "0"), "1");

    put(settings.file(), "; mine\r\n[Synthesizer]\r\nPlayOnChange = 1\r\nOther=x\r\n[Later]\r\n");
    const ProfileEntry entries[] = {{"PlayOnChange", "0"}, {"Added", "2"}};
    // PlayOnChange is replaced in place without its blanks, Added goes after Other and before
    // [Later], and CRLF is kept.
    ASSERT_TRUE(settings.setValues("Synthesizer", entries));
    EXPECT_EQ(contents(settings.file()),
              "; mine\r\n[Synthesizer]\r\nPlayOnChange=0\r\nOther=x\r\nAdded=2\r\n[Later]\r\n");
    // Nothing of this process's is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(settings.file().parent_path()), {}), 1);
}

TEST(ProgramSettingsFile, AChangeThatCannotBeKeptIsAnErrorAndLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    std::string larger = "[Locks]\nVolume=0\n;";
    // One byte over the limit before any change.
    larger.resize(kMaxProgramSettingsSize + 1, 'x');
    put(folder / "larger.ini", larger);
    std::string nearlyFull = "[Locks]\n;";
    // At kMaxProgramSettingsSize - 4 bytes, adding "Volume=1" and a break (9 bytes) would pass the
    // limit by 5.
    nearlyFull.resize(kMaxProgramSettingsSize - 4, 'x');
    put(folder / "full.ini", nearlyFull);
    put(folder / "plain.ini", "[Locks]\nVolume=0\n");
    put(folder / "file", "not a folder");
    const struct {
        fs::path file;
        std::string key;
        std::string value;
        std::string reason;  // the message's last line
    } cases[] = {
        {folder / "larger.ini", "Volume", "1",
         "ファイルが大きすぎます。設定ファイルは 64 KiB までです。"},
        {folder / "full.ini", "Volume", "1",
         "ファイルが大きすぎます。設定ファイルは 64 KiB までです。"},
        {folder / "plain.ini", "Volume", "1\n[Other]", "改行が入っています。"},
        {folder / "plain.ini", "Vol=ume", "1", "キーに = が入っています。"},
        {folder / "file" / "ksynth.ini", "Volume", "1", ""},
    };
    for (const auto& c : cases) {
        const std::string before = fs::exists(c.file) ? contents(c.file) : "";
        ProgramSettings settings(c.file);
        const Status changed = settings.setValue("Locks", c.key, c.value);
        ASSERT_FALSE(changed) << c.file;
        // The last case's reason is empty, which every message ends with, so for it only the
        // folder in the message counts.
        EXPECT_TRUE(changed.error().message.ends_with(c.reason)) << changed.error().message;
        // Every message names the folder holding the file.
        EXPECT_NE(changed.error().message.find(c.file.parent_path().string()), std::string::npos)
            << changed.error().message;
        // The path under a regular file never exists, so there is nothing to compare.
        if (fs::is_regular_file(c.file)) {
            EXPECT_EQ(contents(c.file), before) << c.file;
        }
    }

    // A folder no one may write, whoever runs the program.
    fs::create_directory(folder / "locked");
    put(folder / "locked" / "ksynth.ini", "[Locks]\nVolume=0\n");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    ProgramSettings locked(folder / "locked" / "ksynth.ini");
    // After the failed change the value still reads back as 0.
    EXPECT_FALSE(locked.setValue("Locks", "Volume", "1"));
    EXPECT_EQ(locked.value("Locks", "Volume", ""), "0");
    fs::permissions(folder / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace ksynth
