// The adapters' private directories on Windows: each is made and opened in
// one native call relative to the held folder it is made in, with a handle
// that lets nobody else delete or rename it while the adapter lives; what is
// in it is made, listed and removed relative to that handle, never by a
// path. One that can be opened exclusively is a leftover of an adapter that
// was killed, and goes with what is in it when the next adapter makes one in
// the same place, or when the launcher next runs a command
// (platform/windows/private_directories.h).

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/windows/private_directories.h"
#include "windows/held.h"

namespace {

std::vector<held_folder> made_folders;

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/')
        return directory + name;
    return directory + "\\" + name;
}

// Opens the folder PATH to make things in and to list it.
HANDLE open_folder(const std::string& path) {
    return CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                         FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    if (state == 0) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        state = static_cast<unsigned long long>(counter.QuadPart) ^
                (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    }
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        suffix += letters[(state >> 33) % (sizeof letters - 1)];
    }
    return suffix;
}

}  // namespace

std::wstring wide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &result[0], size);
    return result;
}

bool same_object(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string make_private_directory(const std::string& directory) {
    HANDLE parent = open_folder(directory);
    if (parent == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return "";
    }
    remove_stale_private_folders(parent);
    const std::string stem = std::string(".") + adapter_name() + "-" +
                             std::to_string(GetCurrentProcessId()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + random_suffix();
        DWORD error = 0;
        // Made and opened at once: on Windows there is no moment at which
        // another could put something else under the name. Others may read
        // and write in it, never delete or rename it. Wine makes it and then
        // opens it by name, in two steps: a program of the system it runs on
        // may rename it in between (another is made then, as on Linux), or
        // put a link to a directory of its own there (below).
        HANDLE held = open_relative(parent, wide(name),
                                    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                        FILE_TRAVERSE | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                                    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, &error);
        if (held == INVALID_HANDLE_VALUE &&
            (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_NOT_FOUND))
            continue;
        if (held == INVALID_HANDLE_VALUE) {
            CloseHandle(parent);
            errno = EACCES;
            return "";
        }
        const std::string path = joined(absolute(directory), name);
        // Opened through such a link, what is held is not what was made,
        // and nothing in it is the adapter's to build in or remove.
        if (!is_entry_of(held, parent, wide(name))) {
            CloseHandle(held);
            fail(status_failure, path + " was moved aside or replaced as soon as it was made: "
                                        "nothing is built there");
        }
        made_folders.push_back({path, wide(name), held, parent});
        return path;
    }
    CloseHandle(parent);
    errno = EEXIST;
    return "";
}

std::string make_scratch_directory() {
    std::vector<std::string> places;
    char temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length > 0 && length < sizeof temporary) places.push_back(std::string(temporary, length));
    places.push_back(current_directory());
    for (const std::string& place : places) {
        const std::string made = make_private_directory(place);
        if (!made.empty()) return made;
    }
    fail(status_failure, "cannot make a scratch directory in the temporary folder or " +
                             current_directory());
}

held_folder held_private_folder(const std::string& path) {
    for (const held_folder& made : made_folders)
        if (made.path == path) return made;
    return {"", L"", INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
}

HANDLE make_file_in(const held_folder& in, const std::string& name) {
    DWORD error = 0;
    HANDLE file = open_relative(in.handle, wide(name),
                                GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, FILE_SHARE_READ,
                                FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT,
                                &error);
    if (file == INVALID_HANDLE_VALUE)
        fail(status_failure, "cannot make " + joined(in.path, name) + ": " + error_text(error));
    return file;
}

bool still_in_place(const held_folder& held) {
    DWORD error = 0;
    HANDLE named = open_relative(held.parent, held.name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                 FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, &error);
    const bool in_place = named != INVALID_HANDLE_VALUE && same_object(named, held.handle);
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    return in_place;
}

// Each is removed, emptied, wherever it is in its parent. Windows keeps a
// held folder where it is; under Wine a program of the system it runs on
// can rename it even while it is removed, and Wine removes by the name a
// folder was opened by: so it is looked for again, for a few rounds, and
// opened again under the name it has now, until it is there no more.
void remove_private_directories() {
    while (!made_folders.empty()) {
        const held_folder& made = made_folders.back();
        BY_HANDLE_FILE_INFORMATION folder;
        const bool known = GetFileInformationByHandle(made.handle, &folder);
        HANDLE held = made.handle;
        for (int round = 0; round < 4 && held != INVALID_HANDLE_VALUE; ++round) {
            remove_held_folder(held);
            held = known ? open_folder_where_it_is(made.parent, folder) : INVALID_HANDLE_VALUE;
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        CloseHandle(made.parent);
        made_folders.pop_back();
    }
}
