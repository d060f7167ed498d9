/*
 * Exercises the file helpers against real files in a temporary folder: whole-file writes that
 * replace a target atomically from byte pieces or a streaming producer, bounded reads, folder
 * creation, write-permission checks, staged files committed together, removal of temporaries left
 * by killed processes, and a folder lock. Each test builds its situation with POSIX calls (chmod,
 * mkfifo, sockets, symlinks, fork), calls a helper, then checks the Status or Result, the
 * message's lines (heading, displayed path, reason), the target's bytes and the folder's entry
 * count, which shows no temporary stayed behind. Limits and permissions are restored before any
 * ASSERT, so its early return cannot skip the restore.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Temporaries.h"
#include "testing/FileFaults.h"
#include "testing/TemporaryFolder.h"

namespace ksynth::files {
namespace {

using Folder = testing::TemporaryFolder;
using testing::FileSizeLimit;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
// than an error.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A view of the string's own bytes, not a copy: it is valid only while the string lives, which is
// why temporaries passed here are used within the same full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Counts every entry except "." and "..", hidden dot-names included, so a leftover temporary or
// lock file raises the count.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The second content, 8 bytes, is far shorter than the first 1000, so an exact "headtail" shows
// the old tail is gone and the pieces are joined in order; one entry shows no temporary remains.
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

// A folder at the target fails with its name in the message and stays a folder; a missing parent
// folder fails as well.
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

// With the folder at owner read and execute only, nothing new can be made in it, so the write
// fails with the read-only-folder reason while the old bytes and the single entry stay.
TEST(WriteFileAtomically, AReadOnlyFolderKeepsTheOldFile) {
    Folder folder;
    auto path = folder.path() / "keep.txt";
    std::string old = "old", fresh = "new";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(old)}));
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Status written = writeFileAtomically(path, {bytesOf(fresh)});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              "ファイルを保存できません。\n" + path.string() + "\nフォルダーが読み取り専用です。");
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(folder.path()), 1u);
}

// Whoever runs the program, root included: the mode bits decide.
TEST(WriteFileAtomically, AFileNoOneMayWriteIsRefusedAndKeepsItsBytes) {
    Folder folder;
    auto path = folder.path() / "locked.txt";
    std::string old = "old", fresh = "new";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(old)}));
    ::chmod(path.c_str(), 0444);
    // The folder itself stays writable here, so the refusal comes from the file's own mode bits.
    Status written = writeFileAtomically(path, {bytesOf(fresh)});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              "ファイルを保存できません。\n" + path.string() + "\n読み取り専用のファイルです。");
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(folder.path()), 1u);
    // A write bit for anyone lets its owner (and root) replace it, keeping its mode.
    ::chmod(path.c_str(), 0604);
    // 0604 gives write only to others, yet the replacement succeeds, and the new file keeps 0604
    // rather than getting a default mode.
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(fresh)}));
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0604));
}

// Appends `count` chunks of 64 KiB, then returns `end`.
Producer chunks(int count, bool heedFailures, Status end = success()) {
    // Everything is captured by value, so the producer outlives this call. With heedFailures false
    // the loop keeps appending after a failed append, which checks that the writer still reports
    // the first failure. Four chunks make 262144 bytes; against a 100000-byte limit the second
    // append (131072 bytes in all) is the first to cross it.
    return [=](ByteSink& sink) -> Status {
        const std::vector<std::uint8_t> chunk(64 * 1024, 'n');
        for (int i = 0; i < count; ++i) {
            Status appended = sink.append(chunk);
            if (!appended && heedFailures) return appended;
        }
        return end;
    };
}

// The old file holds 500000 bytes and the new one 210000, so an exact match also shows the old
// bytes were not kept past the end. The final empty append must succeed and add nothing.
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
    // The first case fails by the producer's own Error after 196608 bytes, and its text must reach
    // the message unchanged; the other two fail by the lowered size limit, with the target's name
    // and the too-large reason.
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
        // Held in an optional so that only the cases that ask for it lower the limit, and reset
        // raises it again right after the write.
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit > 0) {
            limit.emplace(c.sizeLimit);
            // A limit that cannot be set would make the case meaningless, so the test stops here.
            ASSERT_TRUE(limit->set()) << "cannot lower the file size limit";
        }
        Status written = writeFileAtomically(path, c.produce);
        limit.reset();
        ASSERT_FALSE(written) << c.what;
        EXPECT_NE(written.error().message.find(c.message), std::string::npos)
            << c.what << ": " << written.error().message;
        EXPECT_EQ(contents(path), old) << c.what;
        // One entry even after a failure in mid-stream: the partly written temporary is gone.
        EXPECT_EQ(entries(folder.path()), 1u) << c.what;
    }
}

// Offset 8 with count 100 gives the 2 bytes left of 10; offset 50, past the end, is an empty
// success rather than an error; a missing path and a folder are errors.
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

// Creates both missing levels at once, treats an existing folder as success and accepts a trailing
// slash. A file in the way fails with heading, path and reason; a deeper path passing through that
// file adds a fourth line naming the file that blocks.
TEST(EnsureFolder, CreatesMissingFoldersAndSaysWhenAFileIsInTheWay) {
    Folder folder;
    EXPECT_TRUE(ensureFolder(folder.path() / "a" / "b"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "a" / "b"));
    EXPECT_TRUE(ensureFolder(folder.path() / "a"));
    EXPECT_TRUE(ensureFolder(folder.path() / "c" / "d/"));
    std::string text = "x";
    ASSERT_TRUE(writeFileAtomically(folder.path() / "file", {bytesOf(text)}));

    Status inPlace = ensureFolder(folder.path() / "file");
    ASSERT_FALSE(inPlace);
    EXPECT_EQ(inPlace.error().message,
              "フォルダーを作成できません。\n" + (folder.path() / "file").string() +
                  "\nフォルダーを作る場所に同じ名前のファイルがあります。");
    // A file above the folder is named too.
    Status above = ensureFolder(folder.path() / "file" / "sub" / "deeper");
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error().message,
              "フォルダーを作成できません。\n" +
                  (folder.path() / "file" / "sub" / "deeper").string() +
                  "\nフォルダーを作る場所に同じ名前のファイルがあります。\n" +
                  (folder.path() / "file").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "file"));
}

TEST(EnsureFolder, CreatesNothingInAFolderNoOneMayWrite) {
    Folder folder;
    ::chmod(folder.path().c_str(), 0555);
    // The folder is 0555 only around this call and is made writable again before the asserts, so
    // the temporary folder can still be removed.
    Status made = ensureFolder(folder.path() / "tonetmp");
    ::chmod(folder.path().c_str(), 0755);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().message.find("フォルダーが読み取り専用です。"), std::string::npos)
        << made.error().message;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "tonetmp"));
}

// False for a 0555 folder even when run as root, for a regular file, and for a path that does not
// exist.
TEST(MayWriteIn, OnlyAFolderThatSomeoneMayWrite) {
    Folder folder;
    std::string text = "x";
    ASSERT_TRUE(writeFileAtomically(folder.path() / "file", {bytesOf(text)}));
    std::filesystem::create_directory(folder.path() / "read-only");
    ::chmod((folder.path() / "read-only").c_str(), 0555);
    EXPECT_TRUE(mayWriteIn(folder.path()));
    EXPECT_FALSE(mayWriteIn(folder.path() / "read-only"));  // root included
    EXPECT_FALSE(mayWriteIn(folder.path() / "file"));
    EXPECT_FALSE(mayWriteIn(folder.path() / "none"));
    ::chmod((folder.path() / "read-only").c_str(), 0755);
}

TEST(Readers, RefuseAnythingButARegularFileAtOnce) {
    Folder folder;
    // A FIFO, a bound Unix socket and /dev/zero: none is a regular file, each must be refused
    // before any read.
    const auto pipe = folder.path() / "pipe.SQF";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const auto socketPath = folder.path() / "socket.wav";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field, and the zeroed address keeps the final
    // terminator.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string notRegular = "通常のファイルではありません。";
    for (const std::filesystem::path& path :
         {pipe, socketPath, std::filesystem::path("/dev/zero")}) {
        // atOnce tells whether the body ended without the watchdog acting; a plain blocking open
        // of a FIFO for reading waits for a writer, which is what this catches. Offset 20 on
        // /dev/zero would return zeros if read, so each failure shows the type check comes first.
        const bool atOnce = testing::withWatchdogOn(pipe, [&] {
            const std::string expected =
                "ファイルを読み込めません。\n" + path.string() + "\n" + notRegular;
            auto bytes = readBytes(path, 20, 1);
            ASSERT_FALSE(bytes) << path;
            EXPECT_EQ(bytes.error().message, expected);
            auto whole = readWholeFile(path);
            ASSERT_FALSE(whole) << path;
            EXPECT_EQ(whole.error().message, expected);
            auto opened = InputFile::open(path);
            ASSERT_FALSE(opened) << path;
            EXPECT_EQ(opened.error().message, expected);
            auto length = fileLength(path);
            ASSERT_FALSE(length) << path;
            EXPECT_EQ(length.error().message, expected);
        });
        EXPECT_TRUE(atOnce) << path << ": the read waited for a writer";
    }
    ::close(listening);
    // A folder gets its own reason rather than the not-regular one.
    auto folderRead = readWholeFile(folder.path());
    ASSERT_FALSE(folderRead);
    EXPECT_EQ(folderRead.error().message, "ファイルを読み込めません。\n" + folder.path().string() +
                                              "\nファイルではなくフォルダーです。");
}

TEST(WriteFileAtomically, RefusesToReplaceANamedPipeOrADevice) {
    Folder folder;
    const auto pipe = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::string data = "data";
    // A FIFO target is refused with the not-regular reason, stays a FIFO, and leaves no temporary
    // beside it.
    Status written = writeFileAtomically(pipe, {bytesOf(data)});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              "ファイルを保存できません。\n" + pipe.string() + "\n通常のファイルではありません。");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(entries(folder.path()), 1u);
    // A link to a device is followed to the device, and refused there.
    std::filesystem::create_symlink("/dev/null", folder.path() / "null");
    EXPECT_FALSE(writeFileAtomically(folder.path() / "null", {bytesOf(data)}));
    // The link is followed to /dev/null and refused there; the device is still a character device
    // afterwards.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(WriteFileAtomically, ThroughALinkUpdatesTheFileItPointsToAndKeepsTheLink) {
    Folder folder;
    std::filesystem::create_directory(folder.path() / "real");
    std::filesystem::create_directory(folder.path() / "links");
    const auto target = folder.path() / "real" / "song.SQF";
    std::string old = "old", fresh = "new";
    ASSERT_TRUE(writeFileAtomically(target, {bytesOf(old)}));
    ::chmod(target.c_str(), 0640);
    // A relative link in another folder, and a link to that link.
    const auto link = folder.path() / "links" / "song.SQF";
    // The relative target is resolved from the links folder, where the link lives, not from the
    // current folder or from the second link's folder.
    std::filesystem::create_symlink("../real/song.SQF", link);
    const auto second = folder.path() / "second.SQF";
    std::filesystem::create_symlink(link, second);

    // Writing through two links replaces the real file's bytes, leaves both links as links with
    // unchanged text, keeps mode 0640, and puts no temporary in either folder.
    ASSERT_TRUE(writeFileAtomically(second, {bytesOf(fresh)}));
    EXPECT_EQ(contents(target), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(second));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../real/song.SQF");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(entries(folder.path() / "real"), 1u);
    EXPECT_EQ(entries(folder.path() / "links"), 1u);
}

TEST(WriteFileAtomically, ALinkThatPointsNowhereOrLoopsIsRefusedWithNothingWritten) {
    Folder folder;
    const auto dangling = folder.path() / "dangling.SQF";
    std::filesystem::create_symlink(folder.path() / "gone" / "x.SQF", dangling);
    std::filesystem::create_symlink("missing.SQF", folder.path() / "nearby.SQF");
    const auto loop = folder.path() / "a.SQF";
    std::filesystem::create_symlink("b.SQF", loop);
    // Two links pointing at each other form the loop.
    std::filesystem::create_symlink("a.SQF", folder.path() / "b.SQF");
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    const Case cases[] = {
        {dangling, "リンク先がありません。"},
        {folder.path() / "nearby.SQF", "リンク先がありません。"},
        {loop, "シンボリックリンクが循環しているか、多すぎます。"},
    };
    std::string data = "data";
    for (const Case& c : cases) {
        Status written = writeFileAtomically(c.path, {bytesOf(data)});
        ASSERT_FALSE(written) << c.path;
        EXPECT_EQ(written.error().message,
                  "ファイルを保存できません。\n" + c.path.string() + "\n" + c.reason);
        EXPECT_TRUE(std::filesystem::is_symlink(c.path));
    }
    // Only the four links remain: no file was made at any link's missing target.
    EXPECT_EQ(entries(folder.path()), 4u);  // the four links, nothing else
}

TEST(Messages, SayWhatHappenedInJapaneseBeforeAnySystemText) {
    Folder folder;
    std::string text = "x";
    ASSERT_TRUE(writeFileAtomically(folder.path() / "file", {bytesOf(text)}));
    std::filesystem::create_symlink("loop", folder.path() / "loop");
    const std::string longName(300, 'n');
    struct Case {
        std::function<Error()> fail;
        std::string expected;
    };
    // Every message is exactly heading, path and reason. The 300-byte name is longer than the 255
    // bytes Linux file systems usually allow for one name, and "file/x" passes through a regular
    // file as if it were a folder.
    const Case cases[] = {
        {[&] { return readBytes(folder.path() / "loop", 0, 1).error(); },
         "ファイルを読み込めません。\n" + (folder.path() / "loop").string() +
             "\nシンボリックリンクが循環しているか、多すぎます。"},
        {[&] { return readWholeFile(folder.path() / longName).error(); },
         "ファイルを読み込めません。\n" + (folder.path() / longName).string() +
             "\nファイル名が長すぎます。"},
        {[&] { return writeFileAtomically(folder.path() / longName, {bytesOf(text)}).error(); },
         "ファイルを保存できません。\n" + (folder.path() / longName).string() +
             "\nファイル名が長すぎます。"},
        {[&] { return readBytes(folder.path() / "file" / "x", 0, 1).error(); },
         "ファイルを読み込めません。\n" + (folder.path() / "file" / "x").string() +
             "\n途中のフォルダーの場所にフォルダーではないものがあります。"},
        {[&] { return readBytes(folder.path() / "none", 0, 1).error(); },
         "ファイルを読み込めません。\n" + (folder.path() / "none").string() +
             "\nファイルがありません。"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fail().message, c.expected);
}

TEST(Messages, AReadWithoutPermissionSaysItCouldNotBeRead) {
    Folder folder;
    const auto path = folder.path() / "secret.SQF";
    std::string text = "[freq]";
    ASSERT_TRUE(writeFileAtomically(path, {bytesOf(text)}));
    ::chmod(path.c_str(), 0600);
    const std::string expected =
        "ファイルを読み込めません。\n" + path.string() + "\n読み込みが許可されていません。";
    // The body returns an empty string on success and otherwise the text to show, so a failure
    // prints what happened.
    EXPECT_EQ(testing::asOrdinaryUser([&]() -> std::string {
                  auto bytes = readWholeFile(path);
                  if (bytes) return "read a file without permission";
                  return bytes.error().message == expected ? "" : bytes.error().message;
              }),
              "");
}

TEST(DisplayPath, ShowsValidPartsAndOneReplacementMarkPerBrokenStretch) {
    // A sequence cut short by the end or by a valid byte gives one mark; a byte that can never
    // begin or continue a valid sequence gives one each. "\xED\xA0\x80": ED accepts only 80–9F
    // next, so ED alone is one mark, and A0 and 80 are stray continuations, one each, three in
    // all. Each 0x83 in the code page 932 name is one mark while the ASCII letters after it stay.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/song.SQF", "/tmp/song.SQF"},
        {"/tmp/曲.SQF", "/tmp/曲.SQF"},
        {"/tmp/\xFF.SQF", "/tmp/\uFFFD.SQF"},
        {"/tmp/\x83\x65\x83\x58\x83\x67.SQF", "/tmp/\uFFFDe\uFFFDX\uFFFDg.SQF"},  // code page 932
        {"/tmp/\xE6\x9B", "/tmp/\uFFFD"},                                         // cut short
        {"/tmp/\xE6\x9B.wav", "/tmp/\uFFFD.wav"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // an overlong '/'
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},          // a four-byte character
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(displayPath(bytes), shown) << bytes;
}

// The folder part is shown as is and the invalid 0xFF byte becomes one replacement mark.
TEST(Messages, ShowANameThatIsNotUtf8Readably) {
    Folder folder;
    const auto path = folder.path() / "\xFFsong.SQF";
    auto missing = readWholeFile(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "ファイルを読み込めません。\n" + folder.path().string() +
                                           "/\uFFFDsong.SQF\nファイルがありません。");
}

TEST(StagedFiles, CommitAllTogetherOrLeaveTheTargetsAndNoTemporaries) {
    Folder folder;
    const std::string old = "old", fresh = "new";
    std::vector<std::filesystem::path> paths;
    for (const char* name : {"a", "b", "c"}) {
        paths.push_back(folder.path() / name);
        ASSERT_TRUE(writeFileAtomically(paths.back(), {bytesOf(old)}));
    }
    auto stageAll = [&] {
        std::vector<StagedFile> staged;
        for (const auto& path : paths) {
            // Each file's content is "new" plus its name, so every target shows which staged file
            // reached it.
            Result<StagedFile> file = stageFile(path, [&](ByteSink& sink) {
                return sink.append(bytesOf(fresh + path.filename().string()));
            });
            EXPECT_TRUE(file);
            if (file) staged.push_back(std::move(file).value());
        }
        return staged;
    };

    {
        // Staged but never committed: nothing changes.
        auto staged = stageAll();
        // Six entries, three targets and three staged temporaries; when the staged files go out of
        // scope their temporaries go too, leaving three.
        EXPECT_EQ(entries(folder.path()), 6u);
        for (const auto& path : paths) EXPECT_EQ(contents(path), old);
    }
    EXPECT_EQ(entries(folder.path()), 3u);

    {
        // A rename that fails: the files before it are in place, it and the later ones are not.
        auto staged = stageAll();
        // A folder with something in it now stands at the second target, so renaming the second
        // staged file onto it fails.
        std::filesystem::remove(paths[1]);
        std::filesystem::create_directories(paths[1] / "in the way");
        // Starts at 99 to show commitFiles writes the count even on failure: 1, only the first.
        std::size_t committed = 99;
        Status done = commitFiles(staged, &committed);
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().message.find(paths[1].string()), std::string::npos);
        EXPECT_EQ(committed, 1u);
        EXPECT_EQ(contents(paths[0]), "newa");
        EXPECT_EQ(contents(paths[2]), old);
        // Counted while staged is still alive, so the failed commit itself removed the temporaries
        // it did not rename.
        EXPECT_EQ(entries(folder.path()), 3u);
        std::filesystem::remove_all(paths[1]);
        ASSERT_TRUE(writeFileAtomically(paths[1], {bytesOf(old)}));
    }

    auto staged = stageAll();
    std::size_t committed = 0;
    ASSERT_TRUE(commitFiles(staged, &committed));
    EXPECT_EQ(committed, 3u);
    EXPECT_EQ(contents(paths[1]), "newb");
    EXPECT_EQ(contents(paths[2]), "newc");
    EXPECT_EQ(entries(folder.path()), 3u);
}

TEST(WriteFileAtomically, WritesAndReplacesEveryNameTheFileSystemAllows) {
    Folder folder;
    std::string japanese;
    // Each character is 3 bytes in UTF-8, so 85 of them make 255.
    for (int i = 0; i < 85; ++i) japanese += "音";  // 255 bytes
    std::vector<std::string> names;
    // Whole names of 241, 242, 250 and 255 bytes, ".wav" included, up to the usual limit for one
    // name.
    for (std::size_t length : {241u, 242u, 250u, 255u}) {
        names.push_back(std::string(length - 4, 'n') + ".wav");
    }
    names.push_back(japanese);
    for (const std::string& name : names) {
        const auto path = folder.path() / name;
        // Each name is written twice, so both creating and replacing work at that length.
        for (const std::string text : {"first", "second"}) {
            Status written = writeFileAtomically(path, {bytesOf(text)});
            ASSERT_TRUE(written) << name.size() << ": " << written.error().message;
            EXPECT_EQ(contents(path), text) << name.size();
        }
    }
    EXPECT_EQ(entries(folder.path()), names.size());

    // The staged file's name does not grow with its target's.
    Result<StagedFile> staged =
        stageFile(folder.path() / names.back(), [](ByteSink& sink) { return sink.append({}); });
    ASSERT_TRUE(staged);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().ends_with(".tmp")) {
            EXPECT_LE(entry.path().filename().string().size(), 40u) << entry.path();
        }
    }
    // One more entry: the staged file's temporary, alive until staged is destroyed.
    EXPECT_EQ(entries(folder.path()), names.size() + 1);
}

// A process that stages `target` (or makes a temporary folder in `target`'s folder) and is then
// killed outright, as kill -9 or a power loss would end it. Gives what it left behind.
std::filesystem::path leftBehindByAKilledProcess(const std::filesystem::path& target, bool folder) {
    // The child never returns: SIGKILL ends it with no destructors, so its staged file or
    // temporary folder stays. The parent waits, then looks for an entry whose name holds
    // "-<child's pid>-", giving an empty path when none does.
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed while the staged file is alive: nothing removes what it made.
        std::optional<Result<StagedFile>> staged;
        if (folder) {
            std::optional<std::filesystem::path> made = createTemporaryFolder(target.parent_path());
            if (made) std::ofstream(*made / "x0.dat") << "half a table";
        } else {
            staged = stageFile(target,
                               [](ByteSink& sink) { return sink.append(bytesOf("half a file")); });
        }
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
        if (entry.path().filename().string().find("-" + std::to_string(child) + "-") !=
            std::string::npos) {
            return entry.path();
        }
    }
    return {};
}

// `name` with its process id (the part between the second and third dashes) replaced.
std::string withProcess(const std::string& name, const std::string& process) {
    // For ".ksynth-H-42-r.tmp": the first dash is at 7, the second at 9, so first is 10 and last
    // is the dash at 12, giving ".ksynth-H-" + process + "-r.tmp". The name needs at least three
    // dashes.
    const std::size_t first = name.find('-', name.find('-') + 1) + 1;
    const std::size_t last = name.find('-', first);
    return name.substr(0, first) + process + name.substr(last);
}

TEST(Leftovers, ADeadProcessTemporaryFileGoesWithTheNextWriteThereAndNothingElse) {
    Folder folder;
    const auto target = folder.path() / "a.wav";
    const std::filesystem::path left = leftBehindByAKilledProcess(target, false);
    ASSERT_FALSE(left.empty()) << "the killed process left no temporary file named for it";
    const std::string name = left.filename().string();
    EXPECT_TRUE(name.starts_with(".ksynth-") && name.ends_with(".tmp")) << name;

    // What must stay: a running process's (pid 1 always runs), another host's, an older name
    // of no process, and a folder or a link of a dead process's name.
    std::string otherHost = name;
    // Flips the character at 8 between '0' and '1', so the name differs only in its host tag.
    otherHost[8] = otherHost[8] == '0' ? '1' : '0';  // the first digit of the host's tag
    // Process ids 999999999 and those below it are far above any Linux process id, so they name
    // dead processes; the first three names become copies of the leftover and the last a folder.
    std::vector<std::string> kept = {withProcess(name, "1"), otherHost, ".a.wav.tmp123456789",
                                     withProcess(name, "999999999")};
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        std::filesystem::copy_file(left, folder.path() / kept[i]);
    }
    std::filesystem::create_directory(folder.path() / kept.back());
    const std::string link = withProcess(name, "999999998");
    // The link points at the leftover, which is gone after the write, so the check below must see
    // the link itself, not its target.
    std::filesystem::create_symlink(left, folder.path() / link);
    kept.push_back(link);
    if (::geteuid() == 0) {
        // Another user's file of a dead process.
        const std::string others = withProcess(name, "999999997");
        std::filesystem::copy_file(left, folder.path() / others);
        // 65534 is given only as a number, so no such user needs to exist.
        ASSERT_EQ(::chown((folder.path() / others).c_str(), 65534, 65534), 0);
        kept.push_back(others);
    }

    ASSERT_TRUE(writeFileAtomically(target, {bytesOf("whole")}));
    EXPECT_FALSE(files::exists(left));
    for (const std::string& stays : kept)
        EXPECT_TRUE(files::exists(folder.path() / stays)) << stays;
    // The leftover alone went: all kept names plus the target remain.
    EXPECT_EQ(entries(folder.path()), kept.size() + 1);
    EXPECT_EQ(contents(target), "whole");
}

TEST(Leftovers, ADeadProcessTemporaryFolderGoesWithTheNextOneMadeBesideIt) {
    Folder folder;
    const std::filesystem::path left = leftBehindByAKilledProcess(folder.path() / "any", true);
    ASSERT_FALSE(left.empty()) << "the killed process left no temporary folder named for it";
    EXPECT_TRUE(files::exists(left / "x0.dat"));
    const auto running = folder.path() / withProcess(left.filename().string(), "1");
    std::filesystem::create_directory(running);

    // Making a new temporary folder removes the dead process's folder with the file inside it,
    // while the one named for pid 1 stays.
    std::optional<std::filesystem::path> made = createTemporaryFolder(folder.path());
    ASSERT_TRUE(made);
    EXPECT_FALSE(files::exists(left));
    EXPECT_TRUE(files::exists(running));
    EXPECT_TRUE(std::filesystem::is_directory(*made));
    removeTemporary(*made);
    EXPECT_FALSE(files::exists(*made));
    EXPECT_EQ(entries(folder.path()), 1u);
}

// Waits up to ten seconds for `condition`; whether it came.
bool eventually(const std::function<bool()>& condition) {
    // Polls every millisecond, up to 10000 times, and checks once more at the end so a condition
    // that comes true on the last wait still counts.
    for (int waited = 0; waited < 10000 && !condition(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

TEST(LockFolder, HasOneHolderAtATimeAndLeavesNoLockFile) {
    Folder folder;
    const auto lockFile = folder.path() / ".lock";
    // The result is an error, an empty optional when the lock is held elsewhere, or the lock; with
    // an empty callback a held lock is refused at once.
    auto first = lockFolder(folder.path(), ".lock", {});
    ASSERT_TRUE(first && first->has_value()) << (first ? "" : first.error().message);
    EXPECT_TRUE(isFile(lockFile));
    auto refused = lockFolder(folder.path(), ".lock", {});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->has_value());

    // A waiting holder is told once and takes the lock when the first lets go, though the first
    // removes the file it waited on.
    std::atomic<int> told{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // With a callback, the second call waits while the lock is held, calls it, and the test
    // expects exactly one call.
    std::thread second([&] {
        auto lock = lockFolder(folder.path(), ".lock", [&] { ++told; });
        holding = lock && lock->has_value();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(eventually([&] { return told > 0; }));
    EXPECT_FALSE(holding);
    // Replacing the held value destroys the first lock, which releases it and removes the lock
    // file; the waiting thread then creates the file again.
    first = std::optional<FolderLock>();
    EXPECT_TRUE(eventually([&] { return holding.load(); }));
    EXPECT_TRUE(isFile(lockFile));
    auto meanwhile = lockFolder(folder.path(), ".lock", {});
    ASSERT_TRUE(meanwhile);
    EXPECT_FALSE(meanwhile->has_value());
    release = true;
    second.join();
    EXPECT_EQ(told, 1);
    // The second holder's release also removed the file.
    EXPECT_FALSE(files::exists(lockFile));

    // A folder at the lock's name makes locking an error naming that path, rather than a refusal.
    std::filesystem::create_directory(lockFile);
    auto blocked = lockFolder(folder.path(), ".lock", {});
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message.find(lockFile.string()), std::string::npos);
}

}  // namespace
}  // namespace ksynth::files
