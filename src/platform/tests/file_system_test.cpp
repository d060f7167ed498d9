#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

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

// Files this process writes may not grow beyond `limit` bytes while it lives: a write past it
// fails with EFBIG (SIGXFSZ is ignored meanwhile), as a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Appends `count` chunks of 64 KiB, then returns `end`.
Producer chunks(int count, bool heedFailures, Status end = success()) {
    return [=](ByteSink& sink) -> Status {
        const std::vector<std::uint8_t> chunk(64 * 1024, 'n');
        for (int i = 0; i < count; ++i) {
            Status appended = sink.append(chunk);
            if (!appended && heedFailures) return appended;
        }
        return end;
    };
}

TEST(WriteFileAtomically, StreamsAProducersChunksInOrder) {
    Folder folder;
    auto path = folder.path() / "stream.bin";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(std::string(500000, 'o'))}));
    ASSERT_TRUE(writeFileAtomically(path, [](ByteSink& sink) -> Status {
        for (char c : std::string("abc")) {
            std::string piece(70000, c);
            if (Status appended = sink.append(bytesOf(piece)); !appended) return appended;
        }
        return sink.append({});
    }));
    EXPECT_EQ(contents(path),
              std::string(70000, 'a') + std::string(70000, 'b') + std::string(70000, 'c'));
    EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(WriteFileAtomically, AFailureMidStreamKeepsTheOldFileWholeAndLeavesNoTemporary) {
    struct Case {
        const char* what;
        Producer produce;
        rlim_t sizeLimit;     // bytes a file may hold; 0 for no limit
        const char* message;  // the failure's message holds this
    };
    const Case cases[] = {
        {"a producer's own error", chunks(3, true, Error{"音程表が消えました。"}), 0,
         "音程表が消えました。"},
        {"a write beyond the size limit", chunks(4, true), 100000,
         "keep.wav\nファイルが大きすぎます。"},
        {"a producer that ignores the failed write", chunks(4, false), 100000,
         "keep.wav\nファイルが大きすぎます。"},
    };
    for (const Case& c : cases) {
        Folder folder;
        auto path = folder.path() / "keep.wav";
        const std::string old = "RIFF old bytes";
        ASSERT_TRUE(writeFileAtomically(path, {bytesOf(old)}));
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit > 0) {
            limit.emplace(c.sizeLimit);
            ASSERT_TRUE(limit->set()) << "cannot lower the file size limit";
        }
        Status written = writeFileAtomically(path, c.produce);
        limit.reset();
        ASSERT_FALSE(written) << c.what;
        EXPECT_NE(written.error().message.find(c.message), std::string::npos)
            << c.what << ": " << written.error().message;
        EXPECT_EQ(contents(path), old) << c.what;
        EXPECT_EQ(entries(folder.path()), 1u) << c.what;
    }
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

TEST(ReadBytes, AMissingFileIsNamedAsMissingNotAsAFolder) {
    Folder folder;
    for (const auto& path : {folder.path() / "missing.wav", folder.path() / "none" / "x.wav"}) {
        const std::string expected =
            "ファイルを読み込めません。\n" + path.string() + "\nファイルがありません。";
        auto read = readBytes(path, 0, 1);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, expected);
        auto length = fileLength(path);
        ASSERT_FALSE(length);
        EXPECT_EQ(length.error().message, expected);
        auto opened = InputFile::open(path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message, expected);
    }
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
