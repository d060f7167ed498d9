#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/Result.h"

// File operations the whole program shares. Every write replaces its target whole and
// atomically: a failure leaves the previous file as it was.
//
// Writing through a symbolic link replaces the file the link points to and leaves the link a
// link. A target file that no one may write (no write permission bit at all), or one in a
// folder that no one may write, is refused whoever runs the program, root included; anyone
// else is refused besides where the system refuses them.
//
// Readers take regular files only: a folder, a named pipe, a device or a socket is refused at
// once, and opening never waits.
namespace ksynth::files {

// Where a producer appends the bytes of a file being written, in order.
class ByteSink {
public:
    // Appends `bytes`; the sink keeps no reference to them, and a producer keeps them bounded.
    // After a failure every further append fails too; the producer returns the failure it was
    // given.
    virtual Status append(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Makes a file's bytes by appending them to the sink in bounded chunks; an error stops the write.
using Producer = std::function<Status(ByteSink&)>;

// A file written in full and flushed to disk beside its target, not yet in the target's place.
// Ending it without commitFiles removes the written file; the target never changes.
class StagedFile {
public:
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    ~StagedFile();

    // The path the file was staged for, as the caller named it.
    const std::filesystem::path& path() const { return m_path; }

private:
    friend Result<StagedFile> stageFile(const std::filesystem::path& path, const Producer& produce);
    friend Status commitFiles(std::span<StagedFile> files, std::size_t* committed);
    StagedFile(std::filesystem::path path, std::filesystem::path target,
               std::filesystem::path temporary);
    void discard();

    std::filesystem::path m_path;       // as named by the caller, for messages
    std::filesystem::path m_target;     // the file replaced: the path with its links followed
    std::filesystem::path m_temporary;  // empty once committed or discarded
};

// Writes the bytes `produce` appends into a new temporary file beside the file `path` names
// (following symbolic links), named for this process whatever the name of `path`
// (createTemporaryFile), and flushes it to disk; `path` stays as it is. Memory stays
// bounded whatever the file's length. Refused before `produce` runs: a folder, a file that is
// not a regular file, a read-only file or folder (see above), a link that points nowhere or
// loops. When `produce` fails, or a write does (a full disk, a file too large), nothing is
// left behind and the first failure is returned. Safe to call from several threads at once.
Result<StagedFile> stageFile(const std::filesystem::path& path, const Producer& produce);

// Puts each staged file in its target's place, in order, each by one rename. A failure before
// the first rename changes no target; a failure at a later one leaves the files before it
// replaced. Either way it and the later files are removed, their targets keep their old
// bytes, and the failure is returned. `committed`, when given, receives how many were put in
// place.
Status commitFiles(std::span<StagedFile> files, std::size_t* committed = nullptr);

// stageFile then commitFiles for one file: replaces `path` (the file it links to, for a link)
// atomically with what `produce` appends. On any failure `path` is untouched.
Status writeFileAtomically(const std::filesystem::path& path, const Producer& produce);

// Writes `parts` one after the other, as above.
Status writeFileAtomically(const std::filesystem::path& path,
                           std::initializer_list<std::span<const std::uint8_t>> parts);

// Whether new files may be made in `folder`: it is a folder, this process may enter it and
// write there, and its mode lets someone write it (the rule above, root included).
bool mayWriteIn(const std::filesystem::path& folder);

// Creates `folder` (and missing parents) unless it exists as a folder. Refuses a file standing
// where a folder must be, and creating inside a folder that no one may write.
Status ensureFolder(const std::filesystem::path& folder);

// An exclusive advisory lock (flock) that the writers of a folder take to keep their writes
// apart, processes and threads of one process alike. It is held on a lock file in the folder,
// which the holder makes and removes again as it lets go, so that none stays behind; an
// interrupted holder's is removed with its temporary files.
class FolderLock {
public:
    FolderLock(FolderLock&& other) noexcept = default;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();

private:
    friend Result<std::optional<FolderLock>> lockFolder(const std::filesystem::path& folder,
                                                        std::string_view lockName,
                                                        const std::function<void()>& waiting);
    FolderLock(std::filesystem::path lockFile, FileDescriptor fd)
        : m_lockFile(std::move(lockFile)), m_fd(std::move(fd)) {}
    void release();

    std::filesystem::path m_lockFile;
    FileDescriptor m_fd;
};

// Takes the lock of `folder` (an existing folder) on its lock file `lockName`. When another
// holds it: without `waiting`, gives no lock at once; with it, calls it once and waits until the
// other lets go. Fails when the lock file cannot be made or opened (a message naming it), or
// when something that is not a regular file stands in its place.
Result<std::optional<FolderLock>> lockFolder(const std::filesystem::path& folder,
                                             std::string_view lockName,
                                             const std::function<void()>& waiting);

// A regular file open for reading, closed when this object ends.
class InputFile {
public:
    // Opens `path` without waiting; refuses a missing file and anything but a regular file.
    static Result<InputFile> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();

    // The path it was opened by.
    const std::filesystem::path& path() const { return m_path; }

    // The file's length in bytes when it was opened.
    std::uint64_t length() const { return m_length; }

    // Reads bytes from `offset` on into `buffer`; returns how many, fewer than its size only
    // where the file ends.
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

private:
    InputFile(std::filesystem::path path, int fd, std::uint64_t length)
        : m_path(std::move(path)), m_fd(fd), m_length(length) {}
    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_length = 0;
};

// Up to `count` bytes of `path` from `offset` on; fewer when the file ends first.
Result<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& path, std::uint64_t offset,
                                            std::size_t count);

// The whole file.
Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

// The file's length in bytes.
Result<std::uint64_t> fileLength(const std::filesystem::path& path);

// Whether a regular file (or a link to one) exists at `path`.
bool isFile(const std::filesystem::path& path);

// Whether anything, a link that points nowhere included, exists at `path`.
bool exists(const std::filesystem::path& path);

// `path` as readable text for a message: its bytes where they are valid UTF-8, and one
// replacement mark (U+FFFD) for each stretch of bytes that is not.
std::string displayPath(const std::filesystem::path& path);

}  // namespace ksynth::files
