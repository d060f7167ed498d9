/*
 * Tests readKeyValue against a registry kept as an INI-style text file, and tests systemFolder
 * against real paths. Each RegistryFileTest writes that file into its own scratch folder. It reads
 * values of the MSINFO key through the read helper, which also checks that a failed read leaves
 * the value empty. The cases cover how names, quoting, dword and hex values are parsed, the length
 * limit, and files refused for their mode, owner, link or type. They also cover a missing key,
 * root key or file.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SystemFolder.h"
#include "testing/FileFaults.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using namespace registry;

// Written here in its usual case; the first test writes the section header in lower case to show
// the match ignores case.
const std::string kMsinfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// A private folder for one test, removed at its end.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the six X characters in place and creates the folder, so the string's
        // own buffer must be writable; a null result means nothing was made.
        std::string pattern = (fs::temp_directory_path() / "ksynth-registry-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
        m_path = pattern;
        // mkdtemp makes the folder 0700; 0755 leaves it writable only by its owner, the state in
        // which the registry reads below succeed.
        fs::permissions(m_path, fs::perms(0755));
    }
    ~ScratchFolder() {
        std::error_code error;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(m_path, error);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A registry file in a scratch folder, trusted as long as this user owns it, as root would.
class RegistryFileTest : public ::testing::Test {
protected:
    void write(const std::string& text, fs::perms mode = fs::perms(0644)) {
        {
            // The inner scope closes the stream, so the text is on disk before its mode changes
            // and before any read.
            std::ofstream out(source.file, std::ios::binary | std::ios::trunc);
            out << text;
        }
        // The default 0644 lets only the owner write; tests pass other modes to see the file
        // refused.
        fs::permissions(source.file, mode);
    }
    // The value `name` of the MSINFO key, starting from `before`; nullopt when not read.
    std::optional<std::string> read(const std::string& name, const std::string& before = "old") {
        std::string value = before;
        // On success the parsed value is returned even when it still equals `before`, which is how
        // an untouched value such as Blob's shows up.
        if (readKeyValue(HKEY_LOCAL_MACHINE, kMsinfo, name, value, source)) return value;
        EXPECT_EQ(value, "") << "a failed read leaves the value empty";
        return std::nullopt;
    }

    // Declared before source, so the folder exists by the time source's path is built from it.
    ScratchFolder folder;
    // The owner uid is the test user's own, so files this test writes pass the owner check;
    // RegistryNotOwnedByRootIsIgnored sets it to 0.
    RegistrySource source{folder.path() / "registry.ini", static_cast<std::uint32_t>(::getuid())};
};

TEST_F(RegistryFileTest, ReadKeyValueReadsEachValueType) {
    using namespace std::string_literals;
    // The s suffix makes the whole concatenated literal a std::string, so the zero byte inside
    // Cut's line reaches the file instead of ending the text. The text mixes CRLF and LF endings
    // and holds a comment line.
    write(
        "; the machine's tools\n"
        "[software\\microsoft\\shared tools\\msinfo]\r\n"
        "PATH=/usr/bin/system-info\r\n"
        "  Spaced  =  \"  kept as is \"  \n"
        "Prefixed=\"dword:12\"\n"
        "Number=dword:00001020\n"
        "Digits=dword:00000102\n"
        "LowZero=dword:00000100\n"
        "Blob=hex:01,ff,00\n"
        "Cut=A\0B\n"s
        "Broken=dword:xyz\n"
        "Long=dword:123456789\n"
        "Empty=\n"
        "=default\n");
    // Broken holds no hex digits and Long has nine, one more than the eight of a 32-bit dword, so
    // both fail; a quoted dword: stays text, and the empty name reads the =default line.
    const struct {
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"PATH", "/usr/bin/system-info"},
        {"path", "/usr/bin/system-info"},
        {"Spaced", "  kept as is "},
        {"Prefixed", "dword:12"},
        {"Number", "4128"},  // 0x1020
        {"Digits", "18"},    // bytes 02 01 give the digits "1" "2"
        {"LowZero", "0"},    // the first byte is zero: no digits
        {"Blob", "old"},     // neither text nor number: the value is left as it was
        {"Cut", "A"},
        {"Broken", std::nullopt},
        {"Long", std::nullopt},
        {"Empty", ""},
        {"", "default"},
        {"Missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.name), c.value);
    }
}

TEST_F(RegistryFileTest, ReadKeyValueFailsWithEmptyTextWithoutTheKeyOrTheFile) {
    // PATH before any header belongs to no key, so the MSINFO read fails; the Other section is
    // still found with key and name given in another case.
    write("PATH=/before/any/section\n[SOFTWARE\\Other]\nPATH=/usr/bin/other\n");
    EXPECT_EQ(read("PATH"), std::nullopt);
    std::string value = "old";
    EXPECT_TRUE(readKeyValue(HKEY_LOCAL_MACHINE, "software\\OTHER", "path", value, source));
    EXPECT_EQ(value, "/usr/bin/other");
    value = "old";
    // The same key under a root other than HKEY_LOCAL_MACHINE fails and clears the value.
    EXPECT_FALSE(readKeyValue(0x80000001, "SOFTWARE\\Other", "PATH", value, source));
    EXPECT_EQ(value, "");

    // With no file at all the read fails the same way.
    fs::remove(source.file);
    EXPECT_EQ(read("PATH"), std::nullopt);
}

TEST_F(RegistryFileTest, ReadKeyValueTakesTextUpTo1023BytesAndItsZero) {
    // 1023 bytes plus the terminating zero fill the limit; one byte more and the read fails
    // instead of cutting the value short.
    const std::string fits(1023, 'x');
    const std::string tooLong(1024, 'y');
    write("[" + kMsinfo + "]\nFits=" + fits + "\nTooLong=" + tooLong + "\n");
    EXPECT_EQ(read("Fits"), fits);
    EXPECT_EQ(read("TooLong"), std::nullopt);
}

TEST_F(RegistryFileTest, RegistryThatOthersCouldChangeIsIgnored) {
    const std::string text = "[" + kMsinfo + "]\nPATH=/usr/bin/system-info\n";
    write(text);
    ASSERT_EQ(read("PATH"), "/usr/bin/system-info");

    // 0664 lets the group write and 0646 lets others write; either one is enough to refuse the
    // file.
    for (auto mode : {fs::perms(0664), fs::perms(0646)}) {
        write(text, mode);
        EXPECT_EQ(read("PATH"), std::nullopt) << "mode " << std::oct << static_cast<int>(mode);
    }

    write(text);
    // The file is 0644 again here, so only the folder's mode differs; it is restored before the
    // next check.
    fs::permissions(folder.path(), fs::perms(0777));
    EXPECT_EQ(read("PATH"), std::nullopt) << "a folder anyone may write to";
    fs::permissions(folder.path(), fs::perms(0755));

    const fs::path elsewhere = folder.path() / "elsewhere.ini";
    // The link leads to the same content, so only the link itself causes the refusal.
    fs::rename(source.file, elsewhere);
    fs::create_symlink(elsewhere, source.file);
    EXPECT_EQ(read("PATH"), std::nullopt) << "a link may point anywhere";
}

TEST_F(RegistryFileTest, RegistryNotOwnedByRootIsIgnored) {
    write("[" + kMsinfo + "]\nPATH=/usr/bin/system-info\n");
    source.trustedOwner = 0;
    // When not run as root, the file belongs to the test user rather than uid 0, so the read fails
    // with no further change.
    if (::getuid() == 0) {
        // Root's own file counts; a file of another user does not.
        ASSERT_EQ(read("PATH"), "/usr/bin/system-info");
        // Hands the file to a uid other than 0, so the read below must fail on ownership alone.
        ASSERT_EQ(::chown(source.file.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(read("PATH"), std::nullopt);
}

TEST_F(RegistryFileTest, ANamedPipeInTheFilesPlaceIsIgnoredAtOnce) {
    // Opening a FIFO for reading blocks until a writer opens it, so a read that does not check the
    // file's type first would hang here.
    ASSERT_EQ(::mkfifo(source.file.c_str(), 0644), 0);
    EXPECT_TRUE(testing::withWatchdogOn(source.file, [&] {
        EXPECT_EQ(read("PATH"), std::nullopt);
    })) << "the read waited for a writer";
}

TEST(SystemFolder, GivesAnExistingFolderWithoutTrailingSeparator) {
    ScratchFolder folder;
    const std::string path = folder.path().string();
    std::ofstream(folder.path() / "file.txt") << "x";
    // Trailing separators are dropped while the root keeps its single slash; a missing path, a
    // regular file and the empty string all give an empty result.
    EXPECT_EQ(systemFolder(path), path);
    EXPECT_EQ(systemFolder(path + "//"), path);
    EXPECT_EQ(systemFolder("/"), "/");
    EXPECT_EQ(systemFolder(path + "/missing"), "");
    EXPECT_EQ(systemFolder(path + "/file.txt"), "");
    EXPECT_EQ(systemFolder(""), "");
}

}  // namespace
}  // namespace ksynth
