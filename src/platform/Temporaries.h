#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/FileDescriptor.h"

// The program's temporary files and folders. Each is named for the host and the process that
// made it, so that a later process can tell one that a process which no longer runs left behind
// (killed outright, or by a power loss) and remove it; and each is remembered while it exists,
// so that a process about to end on a signal can remove its own first.
//
// Whatever is left behind is removed by the next process that makes a temporary in the same
// folder, once per folder and process, and only where it is certain to be a leftover: a name of
// this form from this host, a regular file (a folder, for temporary folders) of this user, and
// a process that no longer runs. Everything else, another user's files and a running process's
// included, stays as it is.
namespace ksynth::files {

// A new temporary file, or why it could not be made.
struct TemporaryFile {
    FileDescriptor fd{-1};       // open for writing; -1 when it could not be made
    std::filesystem::path path;  // in the folder it was made in
    int error = 0;               // errno when it could not be made
};

// Makes a new, empty file in `folder` ("" for the current folder) with mode 0666 less the
// umask, named ".ksynth-<host>-<process id>-<random>.tmp": at most 40 bytes, whatever the name
// of the file it stands in for. First removes the leftover temporary files in `folder` (above).
// Fails with ECANCELED once endTemporaries has run.
TemporaryFile createTemporaryFile(const std::filesystem::path& folder);

// Makes a new folder in `base` with mode 0700, named "ksynth-<host>-<process id>-<6 letters>".
// First removes the leftover temporary folders in `base`, with what they hold. Gives nothing,
// with errno set, when it cannot be made (ECANCELED once endTemporaries has run).
std::optional<std::filesystem::path> createTemporaryFolder(const std::filesystem::path& base);

// Removes the temporary file or folder at `path` (a folder with everything in it) and forgets
// it. Does nothing for a path it does not remember.
void removeTemporary(const std::filesystem::path& path);

// Remembers `path`, a file this process made under a name of another kind (a lock file), so
// that endTemporaries removes it too, until removeTemporary removes it.
void rememberTemporary(const std::filesystem::path& path);

// Keeps the temporaries as they are while it lives: none is made or removed meanwhile, and
// endTemporaries waits. Renames that belong together are done under it, so that an interruption
// comes before all of them or after all of them.
class TemporariesHeld {
public:
    TemporariesHeld();

    // Forgets the temporary file `path` without removing it: it has just been renamed into place.
    void forget(const std::filesystem::path& path);

private:
    std::unique_lock<std::mutex> m_lock;
};

// Removes every temporary file and folder this process holds, and lets it make no more: for a
// process about to end on a signal. Waits for a TemporariesHeld of another thread to end first.
// A rename of a removed temporary fails afterwards, so no target changes from then on.
void endTemporaries();

}  // namespace ksynth::files
