#include "Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace ksynth::files {
namespace {

constexpr std::string_view kFileEnd = ".tmp";
constexpr std::size_t kRandomDigits = 8;        // hexadecimal, in a file's name
constexpr std::size_t kFolderLetters = 6;       // mkdtemp's
constexpr std::size_t kMostProcessDigits = 10;  // a pid_t in decimal

enum class Kind { File, Folder };

// What this process has made and not yet removed or put in place.
struct Registry {
    std::mutex mutex;
    std::set<std::filesystem::path> files;
    std::set<std::filesystem::path> folders;
    std::set<std::pair<Kind, std::filesystem::path>> swept;  // where leftovers were looked for
    bool ended = false;
};

// Made once and never destroyed: a signal may end the process while static objects are being
// destroyed, and the thread that removes the temporaries then still needs it.
Registry& registry() {
    static Registry* const made = new Registry;
    return *made;
}

std::string hexadecimal(std::uint32_t value) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return digits;
}

// The host's name, hashed (FNV-1a) to 8 hexadecimal digits: a process of another host that
// shares the folder (a home folder over NFS) may still run, whatever its number here.
const std::string& hostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        std::uint32_t hash = 2166136261u;
        for (const char* c = name; *c != '\0'; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        }
        return hexadecimal(hash);
    }();
    return tag;
}

// "ksynth-<host>-": where every temporary name of this host starts, after a file's dot.
std::string namePrefix() {
    return "ksynth-" + hostTag() + "-";
}

std::string temporaryFileName() {
    // One generator per thread, so that files can be made from several threads at once.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return "." + namePrefix() + std::to_string(::getpid()) + "-" +
           hexadecimal(static_cast<std::uint32_t>(generator())) + std::string(kFileEnd);
}

bool isHexadecimal(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool isAlphanumeric(std::string_view text) {
    return text.find_first_not_of(
               "0123456789abcdefghijklmnopqrstuvwxyz"
               "ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
}

// The process that made `name`, when it is the name of a temporary file (or folder) of this host.
std::optional<pid_t> makerOf(std::string_view name, Kind kind) {
    if (kind == Kind::File) {
        if (!name.starts_with('.')) return std::nullopt;
        name.remove_prefix(1);
    }
    const std::string prefix = namePrefix();
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kMostProcessDigits) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(0, dash);
    const std::string_view rest = name.substr(dash + 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const bool restFits = kind == Kind::File
                              ? rest.size() == kRandomDigits + kFileEnd.size() &&
                                    rest.ends_with(kFileEnd) &&
                                    isHexadecimal(rest.substr(0, kRandomDigits))
                              : rest.size() == kFolderLetters && isAlphanumeric(rest);
    if (!restFits) return std::nullopt;
    const unsigned long long process = std::strtoull(std::string(digits).c_str(), nullptr, 10);
    if (process == 0 || process > static_cast<unsigned long long>(INT32_MAX)) return std::nullopt;
    return static_cast<pid_t>(process);
}

// Whether the process `process` has ended. One that runs as another user still runs; a process
// that took over a freed number keeps the leftover until it ends too.
bool hasEnded(pid_t process) {
    return process != ::getpid() && ::kill(process, 0) != 0 && errno == ESRCH;
}

void removeFolder(const std::filesystem::path& folder) {
    // A folder being made inside at that moment fails the first try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!error) return;
    }
}

// Removes the leftovers of `kind` in `folder` (the rule at the top of the header).
void removeLeftovers(const std::filesystem::path& folder, Kind kind) {
    struct Closing {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closing> listing(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!listing) return;
    const int at = ::dirfd(listing.get());
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::optional<pid_t> maker = makerOf(entry->d_name, kind);
        if (!maker || !hasEnded(*maker)) continue;
        struct stat status {};
        if (::fstatat(at, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (status.st_uid != user) continue;
        if (kind == Kind::File && S_ISREG(status.st_mode)) {
            ::unlinkat(at, entry->d_name, 0);
        } else if (kind == Kind::Folder && S_ISDIR(status.st_mode)) {
            removeFolder(folder / entry->d_name);
        }
    }
}

// Removes the leftovers of `kind` in `folder` the first time this process makes one there.
void removeLeftoversOnce(const std::filesystem::path& folder, Kind kind) {
    Registry& made = registry();
    {
        const std::lock_guard lock(made.mutex);
        if (!made.swept.emplace(kind, folder).second) return;
    }
    removeLeftovers(folder, kind);
}

}  // namespace

TemporaryFile createTemporaryFile(const std::filesystem::path& folder) {
    removeLeftoversOnce(folder, Kind::File);
    Registry& made = registry();
    // Made and remembered at once: an interruption either finds it or comes before it.
    const std::lock_guard lock(made.mutex);
    if (made.ended) return TemporaryFile{FileDescriptor(-1), {}, ECANCELED};
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path path = folder / temporaryFileName();
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.isOpen()) {
            made.files.insert(path);
            return TemporaryFile{std::move(fd), std::move(path), 0};
        }
        // Another thread's random number, or this number's file of a process long gone.
        if (errno != EEXIST || attempt == 3) return TemporaryFile{FileDescriptor(-1), {}, errno};
    }
}

std::optional<std::filesystem::path> createTemporaryFolder(const std::filesystem::path& base) {
    removeLeftoversOnce(base, Kind::Folder);
    Registry& made = registry();
    const std::lock_guard lock(made.mutex);
    if (made.ended) {
        errno = ECANCELED;
        return std::nullopt;
    }
    std::string name = (base / (namePrefix() + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) return std::nullopt;
    made.folders.insert(name);
    return std::filesystem::path(name);
}

void removeTemporary(const std::filesystem::path& path) {
    Registry& made = registry();
    const std::lock_guard lock(made.mutex);
    if (made.files.erase(path) > 0) {
        ::unlink(path.c_str());
    } else if (made.folders.erase(path) > 0) {
        removeFolder(path);
    }
}

void rememberTemporary(const std::filesystem::path& path) {
    Registry& made = registry();
    const std::lock_guard lock(made.mutex);
    made.files.insert(path);
}

TemporariesHeld::TemporariesHeld() : m_lock(registry().mutex) {}

void TemporariesHeld::forget(const std::filesystem::path& path) {
    registry().files.erase(path);
}

void endTemporaries() {
    Registry& made = registry();
    const std::lock_guard lock(made.mutex);
    made.ended = true;
    for (const std::filesystem::path& file : made.files) ::unlink(file.c_str());
    for (const std::filesystem::path& folder : made.folders) removeFolder(folder);
    made.files.clear();
    made.folders.clear();
}

}  // namespace ksynth::files
