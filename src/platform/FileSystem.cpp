#include "FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/FileDescriptor.h"
#include "platform/Temporaries.h"
#include "text/Translation.h"

namespace ksynth::files {
namespace {

using text::translatable;
using text::translated;

enum class Task { Reading, Writing, MakingFolder };

constexpr std::string_view kNotRegular = translatable("It is not a regular file.");
constexpr std::string_view kReadOnlyFile = translatable("The file is read-only.");
constexpr std::string_view kReadOnlyFolder = translatable("The folder is read-only.");
constexpr std::string_view kFileInTheWay =
    translatable("A file of the same name stands where the folder would be made.");

// What a failed system call means, as a sentence for the user in the current language. An error
// without a sentence of ours gets a general one, followed by the system's own text.
std::string describe(int errorNumber, Task task) {
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
            return translated("The disk is full.");
        case EACCES:
        case EPERM:
            return task == Task::Reading ? translated("Reading is not permitted.")
                                         : translated("Writing is not permitted.");
        case EROFS:
            return translated("The file system is read-only.");
        case EISDIR:
            return task == Task::Reading ? translated("It is a folder, not a file.")
                                         : translated("A folder of the same name exists.");
        case EFBIG:
            return translated("The file is too large.");
        case ENOENT:
            return task == Task::Reading ? translated("The file does not exist.")
                                         : translated("The folder does not exist.");
        case ENOTDIR:
            return translated("Something that is not a folder stands where the path has a folder.");
        case ENAMETOOLONG:
            return translated("The file name is too long.");
        case ELOOP:
            return translated("The symbolic links go round in a loop or are too many.");
        case EMLINK:
            return translated("There are too many links.");
        case EEXIST:
            return translated(kFileInTheWay);
        case ENXIO:
            return translated(kNotRegular);
        default:
            return translated("An unexpected error occurred. (%1)", std::strerror(errorNumber));
    }
}

Error failure(const std::filesystem::path& path, std::string_view reason, Task task) {
    std::string heading;
    switch (task) {
        case Task::Reading:
            heading = translated("Cannot read the file.");
            break;
        case Task::Writing:
            heading = translated("Cannot save the file.");
            break;
        case Task::MakingFolder:
            heading = translated("Cannot create the folder.");
            break;
    }
    return Error{heading + "\n" + displayPath(path) + "\n" + std::string(reason)};
}

Error readError(const std::filesystem::path& path, int errorNumber) {
    return failure(path, describe(errorNumber, Task::Reading), Task::Reading);
}

Error writeError(const std::filesystem::path& path, int errorNumber) {
    return failure(path, describe(errorNumber, Task::Writing), Task::Writing);
}

// Whether the mode gives write permission to anyone at all. What no one may write stays
// unwritten even for root, who passes every permission check of the system.
bool anyoneMayWrite(const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

struct OpenedFile {
    FileDescriptor fd;
    std::uint64_t length;  // bytes, when it was opened
};

// Opens a regular file for reading. Opening does not wait: a named pipe without a writer would
// block an ordinary open for ever, and a device or a pipe is refused right after it.
Result<OpenedFile> openRegularFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return readError(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return readError(path, errno);
    if (S_ISDIR(info.st_mode)) return readError(path, EISDIR);
    if (!S_ISREG(info.st_mode)) return failure(path, translated(kNotRegular), Task::Reading);
    return OpenedFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads into `buffer` from `offset` on until it is full or the file ends; returns how many
// bytes it read, or -1 with errno set.
ssize_t readFully(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t got = ::pread(fd, buffer.data() + filled, buffer.size() - filled,
                              static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;  // the file ends here, or shrank meanwhile
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// Up to `count` bytes of an opened file from `offset` on.
Result<std::vector<std::uint8_t>> readOpened(const std::filesystem::path& path,
                                             const OpenedFile& file, std::uint64_t offset,
                                             std::size_t count) {
    std::vector<std::uint8_t> bytes;
    if (offset >= file.length) return bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, file.length - offset)));
    ssize_t got = readFully(file.fd.get(), offset, bytes);
    if (got < 0) return readError(path, errno);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// What a write to `path` replaces: the file at `Path`, which is `path` itself or the file at the
// end of its chain of symbolic links, so that the links stay links; and that file's status,
// when it exists.
struct WriteTarget {
    std::filesystem::path Path;
    std::optional<struct stat> Status;
};

Result<WriteTarget> writeTarget(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return WriteTarget{path, {}};  // a missing folder shows when creating
        return writeError(path, errno);
    }
    if (!S_ISLNK(status.st_mode)) return WriteTarget{path, status};
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        if (errno == ENOENT)
            return failure(path, translated("The link's target does not exist."), Task::Writing);
        return writeError(path, errno);
    }
    WriteTarget target{std::filesystem::path(resolved.get()), {}};
    if (::stat(target.Path.c_str(), &status) == 0) target.Status = status;
    return target;
}

// Whether this user may write the file of `status` at `path`. Owning a file whose owner may
// write it, or being root, settles it without asking the system.
bool userMayWrite(const std::filesystem::path& path, const struct stat& status) {
    static const uid_t user = ::geteuid();  // the program never changes its user
    if (user == 0 || (user == status.st_uid && (status.st_mode & S_IWUSR) != 0)) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Refuses what must not be replaced at `target` (named `path` to the user): a folder, anything
// but a regular file, and a file or folder that is read-only. Gives the mode to keep, if a file
// is being replaced.
Result<std::optional<mode_t>> checkReplaceable(const std::filesystem::path& path,
                                               const WriteTarget& target) {
    std::optional<mode_t> keptMode;
    if (target.Status) {
        const struct stat& existing = *target.Status;
        if (S_ISDIR(existing.st_mode)) return writeError(path, EISDIR);
        if (!S_ISREG(existing.st_mode))
            return failure(path, translated(kNotRegular), Task::Writing);
        // The rename would replace a read-only file; refuse it, as its owner asked.
        if (!anyoneMayWrite(existing))
            return failure(path, translated(kReadOnlyFile), Task::Writing);
        if (!userMayWrite(target.Path, existing)) return writeError(path, errno);
        keptMode = existing.st_mode & 07777;
    }
    const std::filesystem::path folder =
        target.Path.parent_path().empty() ? std::filesystem::path(".") : target.Path.parent_path();
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) == 0 && S_ISDIR(folderStatus.st_mode) &&
        !anyoneMayWrite(folderStatus)) {
        return failure(path, translated(kReadOnlyFolder), Task::Writing);
    }
    return keptMode;
}

// Writes each append straight to the temporary file and remembers the first failure, so a
// producer that ignores one cannot make the write look whole.
class FileSink final : public ByteSink {
public:
    FileSink(int fd, const std::filesystem::path& target) : m_fd(fd), m_target(target) {}

    Status append(std::span<const std::uint8_t> bytes) override {
        if (m_failure) return *m_failure;
        if (writeAll(m_fd, bytes)) return success();
        m_failure = writeError(m_target, errno);
        return *m_failure;
    }

    const std::optional<Error>& failure() const { return m_failure; }

private:
    int m_fd;
    const std::filesystem::path& m_target;
    std::optional<Error> m_failure;
};

// Decodes one UTF-8 sequence at the start of `bytes`: its length when it is valid, otherwise
// minus the length of its longest valid beginning (at least 1), which one mark replaces.
int utf8Sequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (static_cast<std::size_t>(k) >= bytes.size()) return -k;
        const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return -k;
    }
    return length;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path path, std::filesystem::path target,
                       std::filesystem::path temporary)
    : m_path(std::move(path)), m_target(std::move(target)), m_temporary(std::move(temporary)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_target(std::move(other.m_target)),
      m_temporary(std::exchange(other.m_temporary, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        m_path = std::move(other.m_path);
        m_target = std::move(other.m_target);
        m_temporary = std::exchange(other.m_temporary, {});
    }
    return *this;
}

StagedFile::~StagedFile() {
    discard();
}

void StagedFile::discard() {
    if (!m_temporary.empty()) removeTemporary(m_temporary);
    m_temporary.clear();
}

Result<StagedFile> stageFile(const std::filesystem::path& path, const Producer& produce) {
    if (path.filename().empty()) return writeError(path, EISDIR);
    Result<WriteTarget> target = writeTarget(path);
    if (!target) return target.error();
    Result<std::optional<mode_t>> keptMode = checkReplaceable(path, *target);
    if (!keptMode) return keptMode.error();

    // Named for this process, not for the target: a name as long as the folder allows fits.
    TemporaryFile temporary = createTemporaryFile(target->Path.parent_path());
    FileDescriptor& fd = temporary.fd;
    if (!fd.isOpen()) return writeError(path, temporary.error);
    // From here on the staged file removes the temporary file unless it is committed.
    StagedFile staged(path, target->Path, std::move(temporary.path));
    // Keep the permissions of a file being replaced.
    if (*keptMode) ::fchmod(fd.get(), **keptMode);

    FileSink sink(fd.get(), path);
    Status produced = produce(sink);
    // A write failure comes first: a producer may have ignored it, or passed it on.
    if (sink.failure()) return *sink.failure();
    if (!produced) return produced.error();
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) return writeError(path, errno);
    return staged;
}

Status commitFiles(std::span<StagedFile> files, std::size_t* committed) {
    std::size_t done = 0;
    Status result = success();
    {
        // An interruption waits for the renames: the files change together or not at all.
        TemporariesHeld held;
        for (StagedFile& file : files) {
            if (::rename(file.m_temporary.c_str(), file.m_target.c_str()) != 0) {
                result = writeError(file.m_path, errno);
                break;
            }
            held.forget(file.m_temporary);
            file.m_temporary.clear();
            ++done;
        }
    }
    if (!result) {
        for (StagedFile& file : files) file.discard();
    }
    if (committed) *committed = done;
    return result;
}

Status writeFileAtomically(const std::filesystem::path& path, const Producer& produce) {
    Result<StagedFile> staged = stageFile(path, produce);
    if (!staged) return staged.error();
    return commitFiles(std::span(&staged.value(), 1));
}

Status writeFileAtomically(const std::filesystem::path& path,
                           std::initializer_list<std::span<const std::uint8_t>> parts) {
    return writeFileAtomically(path, [parts](ByteSink& sink) -> Status {
        for (std::span<const std::uint8_t> part : parts) {
            if (Status appended = sink.append(part); !appended) return appended;
        }
        return success();
    });
}

Status ensureFolder(const std::filesystem::path& folder) {
    // Looks upwards for the nearest part of the path that exists; what is missing below it is
    // created from the top down.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
    struct stat status {};
    while (::stat(at.c_str(), &status) != 0) {
        // ENOTDIR: a file stands somewhere above; going on upwards finds it.
        if ((errno != ENOENT && errno != ENOTDIR) || at == "." || at == at.parent_path()) {
            return failure(folder, describe(errno, Task::MakingFolder), Task::MakingFolder);
        }
        missing.push_back(at);
        at = at.parent_path().empty() ? std::filesystem::path(".") : at.parent_path();
    }
    if (!S_ISDIR(status.st_mode)) {
        std::string reason = translated(kFileInTheWay);
        if (!missing.empty()) reason += "\n" + displayPath(at);
        return failure(folder, reason, Task::MakingFolder);
    }
    if (missing.empty()) return success();
    if (!anyoneMayWrite(status)) {
        return failure(folder, translated(kReadOnlyFolder) + "\n" + displayPath(at),
                       Task::MakingFolder);
    }
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
        if (::mkdir(part->c_str(), 0777) == 0) continue;
        const int error = errno;
        // Made meanwhile by someone else, or a trailing separator naming the same folder.
        if (error == EEXIST && ::stat(part->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            continue;
        }
        return failure(folder, describe(error, Task::MakingFolder), Task::MakingFolder);
    }
    return success();
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        m_lockFile = std::move(other.m_lockFile);
        m_fd = std::move(other.m_fd);
    }
    return *this;
}

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (!m_fd.isOpen()) return;
    // Removed while still held: whoever opened it meanwhile finds it gone once it has the lock,
    // and makes a new one.
    removeTemporary(m_lockFile);
    m_fd = FileDescriptor(-1);
}

Result<std::optional<FolderLock>> lockFolder(const std::filesystem::path& folder,
                                             std::string_view lockName,
                                             const std::function<void()>& waiting) {
    const std::filesystem::path lockFile = folder / lockName;
    bool told = false;
    for (;;) {
        constexpr int kOpening = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | kOpening, 0666));
        // Another user's lock file in a folder both may write: reading is enough for a lock.
        if (!fd.isOpen() && errno == EACCES)
            fd = FileDescriptor(::open(lockFile.c_str(), O_RDONLY | kOpening));
        if (!fd.isOpen()) return writeError(lockFile, errno);
        struct stat held {};
        if (::fstat(fd.get(), &held) != 0) return writeError(lockFile, errno);
        if (!S_ISREG(held.st_mode))
            return failure(lockFile, translated(kNotRegular), Task::Writing);
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return writeError(lockFile, errno);
            if (!waiting) return std::optional<FolderLock>();
            if (!told) waiting();
            told = true;
            while (::flock(fd.get(), LOCK_EX) != 0) {
                if (errno != EINTR) return writeError(lockFile, errno);
            }
        }
        // The holder before removed the file as it let go: a lock on it keeps no one out.
        struct stat named {};
        if (::stat(lockFile.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            rememberTemporary(lockFile);
            return std::optional<FolderLock>(FolderLock(lockFile, std::move(fd)));
        }
    }
}

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    Result<OpenedFile> opened = openRegularFile(path);
    if (!opened) return opened.error();
    const std::uint64_t length = opened->length;
    return InputFile(path, opened.value().fd.release(), length);
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_length(other.m_length) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_length = other.m_length;
    }
    return *this;
}

InputFile::~InputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

Result<std::size_t> InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    ssize_t got = readFully(m_fd, offset, buffer);
    if (got < 0) return readError(m_path, errno);
    return static_cast<std::size_t>(got);
}

Result<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& path, std::uint64_t offset,
                                            std::size_t count) {
    Result<OpenedFile> file = openRegularFile(path);
    if (!file) return file.error();
    return readOpened(path, *file, offset, count);
}

Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
    Result<OpenedFile> file = openRegularFile(path);
    if (!file) return file.error();
    return readOpened(path, *file, 0, static_cast<std::size_t>(file->length));
}

Result<std::uint64_t> fileLength(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return readError(path, errno);
    if (S_ISDIR(info.st_mode)) return readError(path, EISDIR);
    if (!S_ISREG(info.st_mode)) return failure(path, translated(kNotRegular), Task::Reading);
    return static_cast<std::uint64_t>(info.st_size);
}

bool mayWriteIn(const std::filesystem::path& folder) {
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           anyoneMayWrite(status) &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool exists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string displayPath(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const int length = utf8Sequence(std::string_view(bytes).substr(at));
        if (length > 0) {
            shown.append(bytes, at, static_cast<std::size_t>(length));
            at += static_cast<std::size_t>(length);
        } else {
            shown += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            at += static_cast<std::size_t>(-length);
        }
    }
    return shown;
}

}  // namespace ksynth::files
