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

void remove_private_directories() {
    while (!made_folders.empty()) {
        const held_folder& made = made_folders.back();
        remove_held(made.handle);
        CloseHandle(made.parent);
        made_folders.pop_back();
    }
}
