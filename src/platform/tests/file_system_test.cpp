#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/FileSystem.h"
#include "testing/TemporaryFolder.h"

namespace ksynth::files {
namespace {

using Folder = testing::TemporaryFolder;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(WriteFileAtomically, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    Folder folder;
    auto path = folder.path() / "a.wav";
    std::string longOld(1000, 'x');
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(longOld)}));
    std::string head = "head", tail = "tail";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(head), bytesOf(tail)}));
    EXPECT_EQ(contents(path), "headtail");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WriteFileAtomically, FailsWithoutTouchingAFolderOrAMissingPlace) {
    Folder folder;
    std::filesystem::create_directory(folder.path() / "sub");
    std::string data = "data";
    auto onFolder = writeFileAtomically(folder.path() / "sub", {bytesOf(data)});
    ASSERT_FALSE(onFolder);
    EXPECT_NE(onFolder.error().message.find("sub"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "sub"));
    EXPECT_FALSE(writeFileAtomically(folder.path() / "none" / "x", {bytesOf(data)}));
}

TEST(WriteFileAtomically, AReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
    Folder folder;
    auto path = folder.path() / "keep.txt";
    std::string old = "old", fresh = "new";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(old)}));
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(writeFileAtomically(path, {bytesOf(fresh)}));
    EXPECT_EQ(contents(path), "old");
}

TEST(ReadBytes, ReadsWithinTheFileOnly) {
    Folder folder;
    auto path = folder.path() / "f";
    std::string text = "0123456789";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(text)}));
    auto middle = readBytes(path, 3, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(std::string(middle->begin(), middle->end()), "3456");
    EXPECT_EQ(readBytes(path, 8, 100)->size(), 2u);
    EXPECT_TRUE(readBytes(path, 50, 10)->empty());
    EXPECT_EQ(*fileLength(path), 10u);
    EXPECT_FALSE(readBytes(folder.path() / "missing", 0, 1));
    EXPECT_FALSE(readBytes(folder.path(), 0, 1));
}

TEST(EnsureFolder, CreatesMissingFoldersAndRefusesAFileInTheWay) {
    Folder folder;
    EXPECT_TRUE(ensureFolder(folder.path() / "a" / "b"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "a" / "b"));
    EXPECT_TRUE(ensureFolder(folder.path() / "a"));
    std::string text = "x";
    ASSERT_TRUE(writeFileAtomically(folder.path() / "file", {bytesOf(text)}));
    EXPECT_FALSE(ensureFolder(folder.path() / "file"));
}

}  // namespace
}  // namespace ksynth::files
