/*
 * Checks three parts of the text layer: the message-catalog reader, the placeholder filler and the
 * translated lookups. Catalogs that msgfmt compiled in both byte orders are read and queried, then
 * the little-endian one is damaged one way at a time and each damaged copy must be refused. The
 * translation tests compare Japanese and English results and switch the current language only
 * inside a testing::LanguageForTest scope.
 */
#include "text/Translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "testing/TestLanguage.h"
#include "text/MessageCatalog.h"

namespace ksynth::text {
namespace {

// Reads the whole file as bytes. A file that cannot be opened gives no bytes, which
// MessageCatalog::read refuses like the "nothing" case.
std::vector<std::uint8_t> fileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads a 32-bit little-endian word, the byte order of KSYNTH_FIXTURE_CATALOG. The top byte is
// widened first because a uint8_t promotes to int, and 0x80 << 24 would not fit: bytes 01 00 00 80
// give 0x80000001.
std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Writes the word back low byte first, so 2u << 16 = 0x00020000 becomes bytes 00 00 02 00.
void setWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

TEST(MessageCatalog, ReadsWhatMsgfmtCompilesInEitherByteOrder) {
    for (const char* path : {KSYNTH_FIXTURE_CATALOG, KSYNTH_FIXTURE_CATALOG_BIG_ENDIAN}) {
        const std::optional<MessageCatalog> catalog = MessageCatalog::read(fileBytes(path));
        ASSERT_TRUE(catalog) << path;
        EXPECT_EQ(catalog->find("Open"), "開く");
        // An entry with a context is found under one key: the context, kContextSeparator and the
        // source joined.
        EXPECT_EQ(catalog->find(std::string("menu") + kContextSeparator + "Open"), "開く…");
        EXPECT_EQ(catalog->find("Two\nlines"), "二\n行");
        EXPECT_EQ(catalog->find("%1 of %2"), "%2 のうち %1");
        // Left out: the header, plural forms, a fuzzy entry (msgfmt leaves it out), an empty
        // translation, and what the catalog never held.
        for (const char* absent : {"", "%1 file", "Unsure", "Untranslated", "open", "Close"}) {
            // Each of these must give an empty optional. "open" also shows that lookup is
            // case-sensitive.
            EXPECT_FALSE(catalog->find(absent)) << absent;
        }
        // Only the four translated entries above are counted.
        EXPECT_EQ(catalog->size(), 4u);
    }
}

TEST(MessageCatalog, RefusesBytesThatAreNotAWholeCatalog) {
    const std::vector<std::uint8_t> whole = fileBytes(KSYNTH_FIXTURE_CATALOG);
    ASSERT_TRUE(MessageCatalog::read(whole));
    // The header words at offsets 8, 12 and 16 hold the string count and the offsets of the source
    // and translation tables. Each table entry is 8 bytes: a length, then an offset.
    const std::size_t sources = wordAt(whole, 12);
    const std::size_t translations = wordAt(whole, 16);
    // The last translation's string ends the file.
    const std::size_t count = wordAt(whole, 8);
    // The offset field is at +4 of the last translation entry, so with a count of 4 it is at
    // translations + 28.
    const std::size_t lastString = wordAt(whole, translations + 8 * (count - 1) + 4);
    // Each case names its damage and applies it to a fresh copy of the whole file. Resizing to 27
    // leaves one byte fewer than the 28-byte header, and 2u << 16 sets the major revision to 2.
    const struct {
        const char* damage;
        std::function<void(std::vector<std::uint8_t>&)> make;
    } cases[] = {
        {"nothing", [](auto& bytes) { bytes.clear(); }},
        {"shorter than the header", [](auto& bytes) { bytes.resize(27); }},
        {"a wrong magic number", [](auto& bytes) { bytes[0] ^= 1; }},
        {"a later major revision", [](auto& bytes) { setWord(bytes, 4, 2u << 16); }},
        {"more strings than the tables hold", [](auto& bytes) { setWord(bytes, 8, 0xFFFFFFFF); }},
        {"a table past the end",
         [](auto& bytes) { setWord(bytes, 16, static_cast<std::uint32_t>(bytes.size() - 8)); }},
        {"a string past the end",
         [&](auto& bytes) {
             // Moves the first source string to start at the file's end.
             setWord(bytes, sources + 4, static_cast<std::uint32_t>(bytes.size()));
         }},
        {"a string longer than the bytes",
         [&](auto& bytes) { setWord(bytes, sources + 8, 0xFFFFFFF0); }},
        {"a string without its NUL",
         [&](auto& bytes) {
             // A string's offset plus its length is where its NUL lies. Here that is the file's
             // last byte, which the next case cuts off instead.
             bytes[lastString + wordAt(bytes, translations + 8 * (count - 1))] = 'x';
         }},
        {"the last byte cut off", [](auto& bytes) { bytes.pop_back(); }},
    };
    for (const auto& c : cases) {
        // Each case gets its own copy, so one damage never hides behind another.
        std::vector<std::uint8_t> bytes = whole;
        c.make(bytes);
        EXPECT_FALSE(MessageCatalog::read(bytes)) << c.damage;
    }
}

// The arguments are filled by their single-digit number, and text that has been filled in is never
// scanned again.
TEST(Placeholders, AreFilledByNumberInAnyOrderAndArgumentsAreNeverReadAgain) {
    const std::vector<std::string> two = {"a.kst", "5"};
    const struct {
        const char* pattern;
        const char* filled;
    } cases[] = {
        {"%1 of %2", "a.kst of 5"},
        {"%2 のうち %1", "5 のうち a.kst"},
        {"%1, %1 again", "a.kst, a.kst again"},
        {"no placeholder", "no placeholder"},
        {"%3 has no argument", "%3 has no argument"},
        {"%0, %a, 100 %, %%1 and a last %", "%0, %a, 100 %, %a.kst and a last %"},
        {"%12", "a.kst2"},  // one digit names the argument
    };
    for (const auto& c : cases) EXPECT_EQ(withArguments(c.pattern, two), c.filled) << c.pattern;
    // A file name with a placeholder in it is shown as it is.
    const std::vector<std::string> tricky = {"%2.kst", "x"};
    // The "%2" inside the first argument stays, because substituted text is not searched for
    // placeholders.
    EXPECT_EQ(withArguments("%1: %2", tricky), "%2.kst: x");
}

TEST(Translation, GivesTheCatalogsJapaneseOrTheEnglishSourceText) {
    const struct {
        const char* english;
        const char* japanese;
    } cases[] = {
        {"Cannot save the file.", "ファイルを保存できません。"},
        {"Give the output with -o.", "出力先を -o で指定してください。"},
        {"Usage", "使い方"},
        {"The disk is full.", "ディスクに空きがありません。"},
        // Not in the catalog: the source text in both languages.
        {"No such text in any catalog", "No such text in any catalog"},
    };
    for (const auto& c : cases) {
        // English always gives the source text unchanged, whatever the catalog holds.
        EXPECT_EQ(translatedIn(Language::English, c.english), c.english);
        EXPECT_EQ(translatedIn(Language::Japanese, c.english), c.japanese);
    }
}

TEST(Translation, FollowsTheLanguageSetAndPutsTheArgumentsWhereEachLanguageWantsThem) {
    // The tests speak Japanese unless a test says otherwise.
    EXPECT_EQ(currentLanguage(), Language::Japanese);
    // The arguments may mix types: the int 3 and the string "5" both fill placeholders. The
    // Japanese pattern puts %2 first.
    EXPECT_EQ(translated("%1 of %2 inputs could not be made:", 3, std::string("5")),
              "5 件のうち 3 件を作れませんでした:");
    {
        const testing::LanguageForTest english(Language::English);
        EXPECT_EQ(currentLanguage(), Language::English);
        EXPECT_EQ(translated("%1 of %2 inputs could not be made:", 3, "5"),
                  "3 of 5 inputs could not be made:");
        EXPECT_EQ(translated("Cannot save the file."), "Cannot save the file.");
    }
    EXPECT_EQ(translated("Cannot save the file."), "ファイルを保存できません。");
    // A marked text in a table is the English source until it is translated.
    constexpr std::string_view marked = translatable("The disk is full.");
    EXPECT_EQ(marked, "The disk is full.");
    EXPECT_EQ(translated(marked), "ディスクに空きがありません。");
}

}  // namespace
}  // namespace ksynth::text
