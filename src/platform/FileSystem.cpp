#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace ksynth::files {
namespace {

std::string describe(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
            return "ディスクに空きがありません。";
        case EACCES:
        case EPERM:
        case EROFS:
            return "書き込みが許可されていません。";
        case EISDIR:
            return "同じ名前のフォルダーがあります。";
        case EFBIG:
            return "ファイルが大きすぎます。";
        case ENOENT:
        case ENOTDIR:
            return "フォルダーがありません。";
        default:
            return std::strerror(errorNumber);
    }
}

Error writeError(const std::filesystem::path& path, int errorNumber) {
    return Error{"ファイルを保存できません。\n" + path.string() + "\n" + describe(errorNumber)};
}

Error readError(const std::filesystem::path& path, int errorNumber) {
    // On a read, a missing name is the file itself as often as a folder on its way.
    const std::string reason =
        errorNumber == ENOENT ? "ファイルがありません。" : describe(errorNumber);
    return Error{"ファイルを読み込めません。\n" + path.string() + "\n" + reason};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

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

std::string temporaryName(const std::filesystem::path& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    return "." + path.filename().string() + ".tmp" + std::to_string(generator() % 1000000000);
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

}  // namespace

Status writeFileAtomically(const std::filesystem::path& path, const Producer& produce) {
    if (path.filename().empty()) return writeError(path, EISDIR);
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return writeError(path, EISDIR);
    // The rename would replace a read-only file; refuse it, as its owner asked.
    if (exists && ::access(path.c_str(), W_OK) != 0) return writeError(path, EACCES);

    const std::filesystem::path temporary = path.parent_path() / temporaryName(path);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return writeError(path, errno);
    auto fail = [&temporary](Error failure) -> Status {
        ::unlink(temporary.c_str());
        return failure;
    };

    // Keep the permissions of a file being replaced.
    if (exists) ::fchmod(fd.get(), existing.st_mode & 07777);

    FileSink sink(fd.get(), path);
    Status produced = produce(sink);
    // A write failure comes first: a producer may have ignored it, or passed it on.
    if (sink.failure()) return fail(*sink.failure());
    if (!produced) return fail(produced.error());
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) return fail(writeError(path, errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(writeError(path, errno));
    return success();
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
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return success();
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        int code = error ? error.value() : ENOTDIR;
        return Error{"フォルダーを作成できません。\n" + folder.string() + "\n" + describe(code)};
    }
    return success();
}

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return readError(path, errno);
    return InputFile(path, fd);
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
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
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return readError(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return readError(path, errno);
    if (S_ISDIR(info.st_mode)) return readError(path, EISDIR);

    std::vector<std::uint8_t> bytes;
    const std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    if (offset >= length) return bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset)));
    ssize_t got = readFully(fd.get(), offset, bytes);
    if (got < 0) return readError(path, errno);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
    Result<std::uint64_t> length = fileLength(path);
    if (!length) return length.error();
    return readBytes(path, 0, static_cast<std::size_t>(*length));
}

Result<std::uint64_t> fileLength(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return readError(path, errno);
    if (S_ISDIR(info.st_mode)) return readError(path, EISDIR);
    return static_cast<std::uint64_t>(info.st_size);
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace ksynth::files
