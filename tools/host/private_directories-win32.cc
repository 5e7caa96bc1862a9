// The adapters' private directories on Windows: each is made and opened in
// one native call relative to the held folder it is made in, with a handle
// that lets nobody else delete or rename it while the adapter lives; what is
// in it is made, listed and removed relative to that handle, never by a
// path. One that can be opened exclusively is a leftover of an adapter that
// was killed, and goes with what is in it.

#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapter-win32.h"
#include "adapter.h"
#include "platform/private_directory_names.h"

namespace {

std::vector<held_folder> made_folders;

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/')
        return directory + name;
    return directory + "\\" + name;
}

std::string narrow(const WCHAR* text, size_t length) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &result[0], size, nullptr,
                            nullptr);
    return result;
}

// Opens the folder PATH to make things in and to list it.
HANDLE open_folder(const std::string& path) {
    return CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                         FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Calls EACH with the name and attributes of every entry of the held
// FOLDER but "." and "..".
template <typename Each>
void for_each_entry(HANDLE folder, Each each) {
    alignas(8) unsigned char listing[16 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, listing, sizeof listing)) {
        kind = FileFullDirectoryInfo;
        for (size_t at = 0;;) {
            const FILE_FULL_DIR_INFO* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(listing + at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..") each(name, entry->FileAttributes);
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

// Removes what is in the held FOLDER: files and links (never what they lead
// to), and empty folders.
void remove_entries(HANDLE folder) {
    std::vector<std::wstring> names;
    for_each_entry(folder, [&](const std::wstring& name, DWORD) { names.push_back(name); });
    for (const std::wstring& name : names) {
        DWORD error = 0;
        HANDLE entry = open_relative(folder, name, DELETE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                     FILE_OPEN_REPARSE_POINT | FILE_DELETE_ON_CLOSE |
                                         FILE_SYNCHRONOUS_IO_NONALERT,
                                     &error);
        if (entry != INVALID_HANDLE_VALUE) CloseHandle(entry);
    }
}

// Removes the held FOLDER, emptied, wherever it is now.
void remove_held(HANDLE folder) {
    remove_entries(folder);
    FILE_DISPOSITION_INFORMATION dispose = {TRUE};
    IO_STATUS_BLOCK done;
    NtSetInformationFile(folder, &done, &dispose, sizeof dispose, FileDispositionInformation);
    CloseHandle(folder);
}

// Removes the leftovers in the held folder PARENT: those nobody holds open.
void remove_stale_folders(HANDLE parent) {
    std::vector<std::wstring> names;
    for_each_entry(parent, [&](const std::wstring& name, DWORD attributes) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            is_private_directory_name(narrow(name.data(), name.size()).c_str()))
            names.push_back(name);
    });
    for (const std::wstring& name : names) {
        DWORD error = 0;
        // Fails while its adapter holds it. Judged by the handle: the name
        // may have been swapped for a link since it was listed.
        HANDLE alone = open_relative(parent, name, FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE, 0,
                                     FILE_OPEN,
                                     FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                                         FILE_SYNCHRONOUS_IO_NONALERT,
                                     &error);
        if (alone == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION about;
        if (GetFileInformationByHandle(alone, &about) &&
            !(about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            remove_held(alone);
        else
            CloseHandle(alone);
    }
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

HANDLE open_relative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share,
                     ULONG disposition, ULONG options, DWORD* error) {
    UNICODE_STRING native_name;
    native_name.Buffer = const_cast<PWSTR>(name.c_str());
    native_name.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    native_name.MaximumLength = native_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &native_name, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK done;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&handle, access, &attributes, &done, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition, options, nullptr, 0);
    if (status >= 0) return handle;
    *error = RtlNtStatusToDosError(status);
    return INVALID_HANDLE_VALUE;
}

bool same_object(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// The path the system gives for what HANDLE holds; "" when it gives none.
std::wstring final_path(HANDLE handle) {
    std::vector<WCHAR> path(32768);
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < path.size() ? std::wstring(path.data(), length) : L"";
}

}  // namespace

bool is_entry_of(HANDLE entry, HANDLE folder, const std::wstring& name) {
    const std::wstring entry_path = final_path(entry), folder_path = final_path(folder);
    if (entry_path.empty() || folder_path.empty()) return true;
    const std::wstring expected =
        folder_path + (folder_path.back() == L'\\' ? L"" : L"\\") + name;
    return CompareStringOrdinal(entry_path.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string make_private_directory(const std::string& directory) {
    HANDLE parent = open_folder(directory);
    if (parent == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return "";
    }
    remove_stale_folders(parent);
    const std::string stem = std::string(".") + adapter_name() + "-" +
                             std::to_string(GetCurrentProcessId()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + random_suffix();
        DWORD error = 0;
        // Made and opened at once: there is no moment at which another could
        // put something else under the name. Others may read and write in
        // it, never delete or rename it.
        HANDLE held = open_relative(parent, wide(name),
                                    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                        FILE_TRAVERSE | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                                    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, &error);
        if (held == INVALID_HANDLE_VALUE && error == ERROR_ALREADY_EXISTS) continue;
        if (held == INVALID_HANDLE_VALUE) {
            CloseHandle(parent);
            errno = EACCES;
            return "";
        }
        const std::string path = joined(absolute(directory), name);
        // Wine makes it and opens it by name, in two steps, and a program of
        // the system it runs on can rename it aside and put a link to a
        // directory of its own there in between: then what is held is not
        // what was made, and nothing in it is the adapter's to build in or remove.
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

namespace {

bool is_the_same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The folder that is FOLDER, open for removal under the name it has now in
// the held folder PARENT; INVALID_HANDLE_VALUE when it is there no more.
HANDLE open_where_it_is(HANDLE parent, const BY_HANDLE_FILE_INFORMATION& folder) {
    // Listed through a handle of its own: Wine keeps what it listed of a
    // handle, and the parent's was listed before the folder was made.
    DWORD error = 0;
    HANDLE listed = open_relative(parent, L"", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                  FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, &error);
    if (listed == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    std::wstring now;
    for_each_entry(listed, [&](const std::wstring& name, DWORD attributes) {
        if (!now.empty() || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
        HANDLE entry = open_relative(parent, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, &error);
        if (entry == INVALID_HANDLE_VALUE) return;
        BY_HANDLE_FILE_INFORMATION about;
        if (GetFileInformationByHandle(entry, &about) && is_the_same(about, folder)) now = name;
        CloseHandle(entry);
    });
    CloseHandle(listed);
    if (now.empty()) return INVALID_HANDLE_VALUE;
    // Taken only when what the name opens now is still that folder.
    HANDLE found = open_relative(parent, now, FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                 FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, &error);
    BY_HANDLE_FILE_INFORMATION about;
    if (found != INVALID_HANDLE_VALUE &&
        (!GetFileInformationByHandle(found, &about) || !is_the_same(about, folder))) {
        CloseHandle(found);
        found = INVALID_HANDLE_VALUE;
    }
    return found;
}

}  // namespace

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
            remove_held(held);
            held = known ? open_where_it_is(made.parent, folder) : INVALID_HANDLE_VALUE;
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        CloseHandle(made.parent);
        made_folders.pop_back();
    }
}
