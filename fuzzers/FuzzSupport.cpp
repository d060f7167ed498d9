/*
 * Shared helpers for the fuzz targets. fail prints the broken property with its place and aborts.
 * Fields::next walks a view of the input, cutting one field at each NUL. scratchFolder creates a
 * single private folder on its first call, under /dev/shm when that is a writable directory and
 * the system temporary folder otherwise, and writeInput fills files there for targets that read
 * from disk.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ksynth::fuzz {

void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

std::string_view Fields::next() {
    // With no NUL left, end is npos: the field is all that remains and m_rest becomes empty, so
    // later calls return empty views. For "a\0b" the calls give "a", then "b", then "".
    const std::size_t end = m_rest.find('\0');
    const std::string_view field = m_rest.substr(0, end);
    m_rest = end == std::string_view::npos ? std::string_view() : m_rest.substr(end + 1);
    return field;
}

const std::filesystem::path& scratchFolder() {
    // The lambda runs only on the first call, so every caller shares one folder and the exit
    // handler is registered once.
    static const std::filesystem::path folder = [] {
        std::error_code error;
        std::filesystem::path parent = "/dev/shm";
        if (!std::filesystem::is_directory(parent, error) || ::access(parent.c_str(), W_OK) != 0) {
            parent = std::filesystem::temp_directory_path();
        }
        // mkdtemp rewrites the six X's in place, so pattern then holds the path it created.
        std::string pattern = (parent / "ksynth-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("a scratch folder can be made", __FILE__, __LINE__);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void writeInput(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("the input can be written to a file", __FILE__, __LINE__);
    std::size_t done = 0;
    // A write may take fewer bytes than asked, so the loop runs until all are done; with no bytes
    // it is skipped and the file is left empty.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) fail("the input can be written to a file", __FILE__, __LINE__);
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

}  // namespace ksynth::fuzz
