/*
 * Checks the profile functions: readProfileString and writeProfileString work on a path,
 * ProfileText holds the bytes in memory with its own read and write, and ProfileIndex answers
 * reads from one pass over a ProfileText. Reading ignores case in names, trims blanks, takes the
 * first matching section and entry and cuts values to 255 bytes. Writing keeps every byte it need
 * not change and follows the text's own line breaks. profileValueProblem and profileNameProblem
 * refuse input that would not read back, and a refused or failed write leaves the file as it was.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

using Folder = testing::TemporaryFolder;

// Binary mode keeps CR bytes as given; the stream closes at the end of the statement.
void put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary mode, so line breaks come back exactly as stored.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lets a test show that a write left no other file beside its target.
std::size_t entriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The comment line, the blank-padded name and value, and the blank line before the second section
// are what the reading cases below rely on.
const std::string kSettings =
    "; written by hand\n"
    "[Main]\n"
    "  Name = KSynth \n"
    "Volume=80\n"
    "\n"
    "[Pitch]\n"
    "0=5\n";

TEST(ReadProfileString, GivesTheDefaultForAMissingFileSectionOrKey) {
    Folder folder;
    put(folder / "a.ini", kSettings);
    EXPECT_EQ(readProfileString("Main", "Volume", "no ent", folder / "none.ini"), "no ent");
    EXPECT_EQ(readProfileString("Other", "Volume", "no ent", folder / "a.ini"), "no ent");
    EXPECT_EQ(readProfileString("Main", "Missing", "no ent", folder / "a.ini"), "no ent");
    // A folder given as the file also yields the default.
    EXPECT_EQ(readProfileString("Main", "Volume", "no ent", folder.path()), "no ent");
    // The key exists only in another section.
    EXPECT_EQ(readProfileString("Pitch", "Volume", "no ent", folder / "a.ini"), "no ent");
}

TEST(ReadProfileString, FindsEntriesTheWayTheFilesAreWritten) {
    struct Case {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    };
    // In "first of two sections" k lies only in the second [A], which is never searched; in
    // "indented header with a tail" the blanks inside the brackets are trimmed and the text after
    // ']' is ignored.
    const Case cases[] = {
        {"names ignore case", kSettings, "mAIN", "VOLUME", "80"},
        {"blanks around names and value", kSettings, "Main", "name", "KSynth"},
        {"section after a blank line", kSettings, "pitch", "0", "5"},
        {"CRLF lines", "[A]\r\nk=1\r\nj=2\r\n", "a", "j", "2"},
        {"lone CR lines", "[A]\rk=1\rj=2\r", "a", "j", "2"},
        {"no final line break", "[A]\nk=last", "A", "k", "last"},
        {"empty value is not missing", "[A]\nk=\n", "A", "k", ""},
        {"value keeps '=' and quotes", "[A]\nk=\"a=b\" ;x\n", "A", "k", "\"a=b\" ;x"},
        {"8-bit bytes as stored", "[A]\nk=\x83\x65\xFF\n", "A", "k", "\x83\x65\xFF"},
        {"first of two entries", "[A]\nk=1\nk=2\n", "A", "k", "1"},
        {"first of two sections", "[A]\nj=1\n[B]\n[A]\nk=2\n", "A", "k", "no ent"},
        {"commented-out entry", "[A]\n;k=1\n# k=2\n", "A", "k", "no ent"},
        {"entry before any section", "k=1\n[A]\n", "A", "k", "no ent"},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1"},
        {"indented header with a tail", "  [ A ] tail\nk=1\n", "A", "k", "1"},
    };
    Folder folder;
    for (const Case& c : cases) {
        put(folder / "a.ini", c.file);
        // Each case overwrites the same file, so the read always sees the current case's bytes.
        EXPECT_EQ(readProfileString(c.section, c.key, "no ent", folder / "a.ini"), c.expected)
            << c.what;
        // The one-pass index reads every entry the same way.
        const ProfileText text(c.file);
        EXPECT_EQ(ProfileIndex(text).read(c.section, c.key, "no ent"), c.expected) << c.what;
    }
}

TEST(ReadProfileString, CutsAValueTo255Bytes) {
    Folder folder;
    const std::string exact(255, 'x');
    // 'long' holds 257 bytes (255 x, then yz) and is cut to the first 255, while 'exact' holds 255
    // and comes back whole, so the cut is at 255 and not below it.
    const std::string file = "[A]\nlong=" + exact + "yz\nexact=" + exact + "\n";
    put(folder / "a.ini", file);
    EXPECT_EQ(readProfileString("A", "long", "", folder / "a.ini"), exact);
    EXPECT_EQ(readProfileString("A", "exact", "", folder / "a.ini"), exact);
    const ProfileText text(file);
    // The index cuts at the same length and also matches the names written in another case.
    EXPECT_EQ(ProfileIndex(text).read("a", "LONG", ""), exact);
}

TEST(WriteProfileString, ReplacesAValueInPlaceAndKeepsEveryOtherByte) {
    Folder folder;
    const std::string before =
        "; top comment\r\n"
        "[Other]\r\n"
        "x = 1\r\n"
        "bare line\r\n"
        "\r\n"
        "[Freq]\r\n"
        "  0 = 5 \r\n"
        "; about key 1\r\n"
        "1=7\r\n"
        "\r\n"
        "[freq]\r\n"
        "0=duplicate section\r\n"
        "; tail comment\r\n";
    put(folder / "a.ini", before);

    // Both writes name the first section, [Freq], in another case; the later [freq] keeps its
    // duplicate 0 entry.
    ASSERT_TRUE(writeProfileString("FREQ", "0", "-12", folder / "a.ini"));
    ASSERT_TRUE(writeProfileString("freq", "1", "3", folder / "a.ini"));

    std::string expected = before;
    // The replaced line keeps its indentation but drops the blanks around '=' and after the value:
    // the 8 bytes "  0 = 5 " become "  0=-12".
    expected.replace(expected.find("  0 = 5 "), 8, "  0=-12");
    expected.replace(expected.find("1=7"), 3, "1=3");
    EXPECT_EQ(contents(folder / "a.ini"), expected);
    EXPECT_EQ(readProfileString("freq", "0", "", folder / "a.ini"), "-12");
    // Only a.ini is left in the folder after the two writes.
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(WriteProfileString, AddsAMissingKeyAfterTheLastEntryOfItsSection) {
    const std::string path = "a.ini";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // The new line goes right after the last entry, so the blank line and comment before [B] stay
    // with [B]; with no final break, a break is put before the new line and the file still ends
    // without one.
    const Case cases[] = {
        {"between sections", "[A]\nk=1\n\n; about B\n[B]\nk=2\n",
         "[A]\nk=1\nnew=v\n\n; about B\n[B]\nk=2\n"},
        {"header only", "[A]\n[B]\n", "[A]\nnew=v\n[B]\n"},
        {"CRLF file", "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\nnew=v\r\n"},
        {"no final line break", "[A]\nk=1", "[A]\nk=1\nnew=v"},
    };
    Folder folder;
    for (const Case& c : cases) {
        put(folder / path, c.before);
        ASSERT_TRUE(writeProfileString("a", "new", "v", folder / path)) << c.what;
        EXPECT_EQ(contents(folder / path), c.after) << c.what;
    }
}

TEST(WriteProfileString, AddsAMissingSectionAtTheEnd) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // In each row the new section ends with a line break, even where the file had none; an empty
    // file, having no break to follow, gets LF.
    const Case cases[] = {
        {"LF file", "; c\n[A]\nk=1\n", "; c\n[A]\nk=1\n[New]\nkey=v\n"},
        {"CRLF file", "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\n[New]\r\nkey=v\r\n"},
        {"no final line break", "[A]\nk=1", "[A]\nk=1\n[New]\nkey=v\n"},
        {"empty file", "", "[New]\nkey=v\n"},
    };
    Folder folder;
    for (const Case& c : cases) {
        put(folder / "a.ini", c.before);
        ASSERT_TRUE(writeProfileString("New", "key", "v", folder / "a.ini")) << c.what;
        EXPECT_EQ(contents(folder / "a.ini"), c.after) << c.what;
    }
}

// A new file starts straight with the header, uses LF, stores 8-bit bytes as given and writes an
// empty value as "1=".
TEST(WriteProfileString, CreatesAMissingFileWithKeyValueLinesAndNoByteOrderMark) {
    Folder folder;
    auto path = folder / "new.ini";
    ASSERT_TRUE(writeProfileString("Ksequence", "version", "1.1.1", path));
    ASSERT_TRUE(writeProfileString("freq", "0", "\x83\x65", path));
    ASSERT_TRUE(writeProfileString("freq", "1", "", path));
    EXPECT_EQ(contents(path), "[Ksequence]\nversion=1.1.1\n[freq]\n0=\x83\x65\n1=\n");
}

TEST(WriteProfileString, ReportsAFolderOrAMissingFolderAndWritesNothing) {
    Folder folder;
    std::filesystem::create_directory(folder / "sub");
    // A path naming a folder fails with three lines: the heading, the path, then the reason.
    auto onFolder = writeProfileString("A", "k", "1", folder / "sub");
    ASSERT_FALSE(onFolder);
    EXPECT_EQ(onFolder.error().message, "ファイルを保存できません。\n" + (folder / "sub").string() +
                                            "\n同じ名前のフォルダーがあります。");
    // The folder is neither replaced nor given a file.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
    EXPECT_EQ(entriesIn(folder / "sub"), 0u);

    // Missing parent folders are not created, and the message names the path.
    auto inMissingFolder = writeProfileString("A", "k", "1", folder / "none" / "a.ini");
    ASSERT_FALSE(inMissingFolder);
    EXPECT_NE(inMissingFolder.error().message.find("none"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "none"));
}

TEST(WriteProfileString, LeavesAReadOnlyFileOrFolderByteForByte) {
    Folder folder;
    const std::string before = "[A]\nk=1\n";
    put(folder / "locked.ini", before);
    ::chmod((folder / "locked.ini").c_str(), 0444);
    // The file was made read-only for everyone above, and the message names it.
    auto lockedFile = writeProfileString("A", "k", "2", folder / "locked.ini");
    ASSERT_FALSE(lockedFile);
    EXPECT_NE(lockedFile.error().message.find("locked.ini"), std::string::npos);
    EXPECT_EQ(contents(folder / "locked.ini"), before);

    std::filesystem::create_directory(folder / "sub");
    // Only the folder is made read-only below; the file keeps its own permissions, yet the write
    // must fail and leave it as it was.
    put(folder / "sub" / "a.ini", before);
    ::chmod((folder / "sub").c_str(), 0555);
    EXPECT_FALSE(writeProfileString("A", "k", "2", folder / "sub" / "a.ini"));
    ::chmod((folder / "sub").c_str(), 0755);
    // Write permission is restored first so the folder's contents can be removed afterwards.
    EXPECT_EQ(contents(folder / "sub" / "a.ini"), before);
    // The failed write leaves no second entry in the folder.
    EXPECT_EQ(entriesIn(folder / "sub"), 1u);
}

TEST(ProfileTextWrite, ANewLineTakesTheBreakOfTheLineItFollows) {
    // The text's first break is a lone CR; the section's lines end in CRLF, then an empty LF
    // line follows. A CR before that LF would swallow the empty line.
    ProfileText text("\r[S]\r\nk=1\r\n\n[T]\nx=1");
    // j=2 follows k=1 and takes its CRLF, so the empty LF line after it stays empty.
    text.write("S", "j", "2");
    EXPECT_EQ(text.bytes(), "\r[S]\r\nk=1\r\nj=2\r\n\n[T]\nx=1");
    // x=1 ends the text without a break, so the added line is joined with the text's first break,
    // a lone CR, and the text still ends without one.
    text.write("T", "y", "3");
    EXPECT_EQ(text.bytes(), "\r[S]\r\nk=1\r\nj=2\r\n\n[T]\nx=1\ry=3");
    // The new section goes at the end, uses the same lone CR and closes with one.
    text.write("U", "z", "4");
    EXPECT_EQ(text.bytes(), "\r[S]\r\nk=1\r\nj=2\r\n\n[T]\nx=1\ry=3\r[U]\rz=4\r");
}

TEST(ProfileTextWrite, SeveralEntriesAtOnceGiveTheBytesOfWritingEachInTurn) {
    const std::string texts[] = {
        "",
        "no line break",
        "[S]",
        "[S]\n",
        "[S]\nb=old",
        "; c\r\n[S]\r\n  B = old \r\nx=1\r\n[T]\r\nb=other\r\n",
        "[s]\rb=1\rb=2\r[S]\ra=3\r",
        "\xEF\xBB\xBF[T]\nq=1\n[S]\nlast=1",
        "b=before any section\n[S]\n\n;a=commented\n",
    };
    // In one text 'B' matches the padded "  B = old " entry despite its case, and 'c' has an empty
    // value, so the batch covers replacing, adding and empty values together.
    const ProfileEntry entries[] = {{"a", "1"}, {"B", "two"}, {"c", ""}};
    for (const std::string& text : texts) {
        ProfileText inTurn(text);
        for (const ProfileEntry& entry : entries) inTurn.write("S", entry.key, entry.value);
        ProfileText together(text);
        // One call with all entries must give exactly the bytes of the three single writes.
        together.write("S", entries);
        EXPECT_EQ(together.bytes(), inTurn.bytes()) << text;
    }
}

TEST(ProfileValueProblem, PassesExactlyTheValuesThatReadBackUnchanged) {
    std::vector<std::string> values = {"",
                                       "8",
                                       "8.5 beats",
                                       "a=b",
                                       "[B]",
                                       ";x",
                                       "\"q\"",
                                       std::string(255, 'x'),
                                       std::string(256, 'x'),
                                       "\x1A\v\f",
                                       " 8",
                                       "8\t",
                                       "8\n[B]\nafter=9",
                                       "8\r\nbefore=5",
                                       "8\r"};
    // Each of the 256 byte values is tried alone and between 'a' and 'b'.
    for (int byte = 0; byte < 256; ++byte) {
        values.push_back("a" + std::string(1, static_cast<char>(byte)) + "b");
        values.push_back(std::string(1, static_cast<char>(byte)));
    }
    for (const std::string& value : values) {
        // Written regardless, to show that every refused value would come back changed or
        // disturb the entries around it.
        ProfileText text("[A]\nbefore=1\nk=0\n[B]\nafter=2\n");
        text.write("A", "k", value);
        // The value must read back exactly and the neighbouring entries keep their values, and [B]
        // must gain no k, as a value holding a break and a header would make it.
        const bool survives =
            text.read("A", "k", "no ent") == value && text.read("A", "before", "") == "1" &&
            text.read("B", "after", "") == "2" && text.read("B", "k", "no ent") == "no ent";
        // NUL reads back here, but ends the text for every program that reads the file as a C
        // string, so it is refused as well.
        const bool hasNul = value.find('\0') != std::string::npos;
        // An empty optional means accepted; acceptance must match the round trip exactly, so the
        // check neither refuses a value that would survive nor passes one that would not.
        EXPECT_EQ(!profileValueProblem(value).has_value(), survives && !hasNul) << value;
    }
}

TEST(WriteProfileString, RefusesAValueThatWouldChangeOtherEntries) {
    Folder folder;
    auto path = folder / "a.ini";
    const std::string before = "[A]\nbefore=1\nk=0\n[B]\nafter=2\n";
    put(path, before);
    // A break that would add a header or entries, a trailing CR, an embedded NUL (the length 9
    // keeps the bytes after it), a leading blank that reading trims, and 256 bytes, one past the
    // read cap.
    const std::string refused[] = {
        "8\n[B]\nafter=9",    "8\r\nbefore=5", "8\r", std::string("8\0after=3", 9), " 8",
        std::string(256, '8')};
    for (const std::string& value : refused) {
        auto written = writeProfileString("A", "k", value, path);
        ASSERT_FALSE(written) << value;
        // rfind from position 0 tests that the message begins with the heading and the path.
        EXPECT_EQ(written.error().message.rfind("ファイルを保存できません。\n" + path.string(), 0),
                  0u);
        EXPECT_EQ(contents(path), before) << value;
    }
}

TEST(ProfileNameProblem, RefusesNamesThatWouldNotFindTheirEntryAgain) {
    // Empty names, blanks that reading trims, ']' ending a section name early, a key starting with
    // '[', ';' or '#', '=' inside a key, and a line break.
    const std::pair<const char*, const char*> refused[] = {
        {"", "k"},    {"A", ""},   {" A", "k"}, {"A", "k "}, {"A]", "k"},
        {"A", "k=v"}, {"A", "[k"}, {"A", ";k"}, {"A", "#k"}, {"A\nB", "k"}};
    Folder folder;
    for (auto [section, key] : refused) {
        EXPECT_TRUE(profileNameProblem(section, key)) << section << " / " << key;
        // A refused name makes the write fail before any file is created.
        EXPECT_FALSE(writeProfileString(section, key, "1", folder / "a.ini"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "a.ini"));
    EXPECT_FALSE(profileNameProblem("Ksequence", "version"));
    // Blanks and '[' inside a section name and ']' in a key are accepted.
    EXPECT_FALSE(profileNameProblem("a b[c", "k]"));
}

}  // namespace
}  // namespace ksynth
