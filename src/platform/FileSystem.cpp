#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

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
    return Error{"ファイルを読み込めません。\n" + path.string() + "\n" + describe(errorNumber)};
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

std::string temporaryName(const std::filesystem::path& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    return "." + path.filename().string() + ".tmp" + std::to_string(generator() % 1000000000);
}

}  // namespace

Status writeFileAtomically(const std::filesystem::path& path,
                           std::initializer_list<std::span<const std::uint8_t>> parts) {
    if (path.filename().empty()) return writeError(path, EISDIR);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return writeError(path, EISDIR);
    // The rename would replace a read-only file; refuse it, as its owner asked.
    if (std::filesystem::exists(path, error) && ::access(path.c_str(), W_OK) != 0) {
        return writeError(path, EACCES);
    }

    const std::filesystem::path temporary = path.parent_path() / temporaryName(path);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return writeError(path, errno);

    // Keep the permissions of a file being replaced.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) ::fchmod(fd.get(), existing.st_mode & 07777);

    for (std::span<const std::uint8_t> part : parts) {
        if (!writeAll(fd.get(), part)) {
            int saved = errno;
            ::unlink(temporary.c_str());
            return writeError(path, saved);
        }
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return writeError(path, saved);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return writeError(path, saved);
    }
    return success();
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
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::pread(fd.get(), bytes.data() + filled, bytes.size() - filled,
                              static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return readError(path, errno);
        }
        if (got == 0) break;  // the file shrank meanwhile
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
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
