// The adapters' private directories on Windows: the adapter holds a handle
// on its own that lets nobody delete or rename it while the adapter lives;
// one that can be opened exclusively is a leftover of an adapter that was
// killed, and goes with what is in it.

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/private_directory_names.h"

namespace {

// Makes directories for the running process and removes them on request. make_private_directory
// first sweeps leftovers out of the chosen parent, then creates a freshly named directory and
// records its path and an open handle in made_directories. The handle marks the directory as in
// use: the sweep asks to open each candidate with no sharing, which fails while another handle is
// open on it. remove_private_directories works back through the same list, newest first.
struct private_directory {
    std::string path;
    // Opened without FILE_SHARE_DELETE, so it has to be closed before RemoveDirectoryA can take
    // the directory away.
    HANDLE held;
};

std::vector<private_directory> made_directories;

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/')
        return directory + name;
    return directory + "\\" + name;
}

HANDLE open_directory(const std::string& path, DWORD share) {
    // CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target.
    return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the files in PATH (links are removed, never followed).
void remove_files_in(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joined(path, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        // A link to a directory carries this attribute too, and RemoveDirectoryA takes away just
        // the link. A real subdirectory goes only if it is empty.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryA(joined(path, name).c_str());
        else
            DeleteFileA(joined(path, name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Removes the leftovers in DIRECTORY: those nobody holds open.
void remove_stale_directories(const std::string& directory) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joined(directory, ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !is_private_directory_name(found.cFileName))
            continue;
        const std::string path = joined(directory, found.cFileName);
        HANDLE alone = open_directory(path, 0);  // fails while its adapter holds it
        if (alone == INVALID_HANDLE_VALUE) continue;
        remove_files_in(path);
        // The handle shares nothing, so RemoveDirectoryA would fail while it is open.
        CloseHandle(alone);
        RemoveDirectoryA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // The process id goes into the upper half, so that two processes reading the same counter
    // value start from different states.
    unsigned long long state = static_cast<unsigned long long>(counter.QuadPart) ^
                               (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper ones pick the
        // letter. The array's size less its NUL is 62, giving indexes 0 to 61.
        suffix += letters[(state >> 33) % (sizeof letters - 1)];
    }
    return suffix;
}

}  // namespace

std::string make_private_directory(const std::string& directory) {
    remove_stale_directories(directory);
    const std::string stem = joined(absolute(directory), std::string(".") + adapter_name() + "-" +
                                                             std::to_string(GetCurrentProcessId()) + ".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = stem + random_suffix();
        if (!CreateDirectoryA(path.c_str(), nullptr)) {
            // A taken name is worth another suffix; any other error ends the attempts at once and
            // is reported as EACCES, whatever its cause.
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            errno = EACCES;
            return "";
        }
        // Others may read and write in it, never delete or rename it.
        HANDLE held = open_directory(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (held == INVALID_HANDLE_VALUE) {
            // Without a held handle another run would take the directory for a leftover, so it is
            // given up and a new name is tried.
            RemoveDirectoryA(path.c_str());
            continue;
        }
        made_directories.push_back({path, held});
        return path;
    }
    errno = EEXIST;
    return "";
}

std::string make_scratch_directory() {
    std::vector<std::string> places;
    char temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; in
    // both cases the place is skipped.
    if (length > 0 && length < sizeof temporary) places.push_back(std::string(temporary, length));
    places.push_back(current_directory());
    for (const std::string& place : places) {
        const std::string made = make_private_directory(place);
        if (!made.empty()) return made;
    }
    fail(status_failure, "cannot make a scratch directory in the temporary folder or " +
                             current_directory());
}

void remove_private_directories() {
    while (!made_directories.empty()) {
        // A reference into the vector, valid only until pop_back, which therefore comes last.
        const private_directory& made = made_directories.back();
        remove_files_in(made.path);
        CloseHandle(made.held);
        RemoveDirectoryA(made.path.c_str());
        made_directories.pop_back();
    }
}
