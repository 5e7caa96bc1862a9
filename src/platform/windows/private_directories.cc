/*
 * Removes leftover folders whose names mark them as private, and checks what an open handle really
 * holds. Names are listed from a held folder and opened again relative to that handle, so a
 * renamed path cannot redirect the work. A sweep opens the parent, gathers the matching names,
 * takes each folder exclusively, empties it and lets the close delete it. Looking for one
 * particular folder goes by volume and file index instead, since its name may have changed. No
 * state is kept between calls; what carries over is the handles, and who closes them matters.
 */
#include "platform/windows/private_directories.h"

#include <vector>

#include "platform/private_directory_names.h"

namespace {

// The first conversion only measures, the second fills a string of that size. As the length is
// passed in, no terminator is counted. Empty or unconvertible text gives an empty string.
std::string narrow(const WCHAR* text, size_t length) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &result[0], size, nullptr,
                            nullptr);
    return result;
}

// Calls EACH with the name and attributes of every entry of the held
// FOLDER but "." and "..".
template <typename Each>
void for_each_entry(HANDLE folder, Each each) {
    // The entries hold 64-bit fields, so the buffer must be aligned to 8 bytes to be read in
    // place.
    alignas(8) unsigned char listing[16 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, listing, sizeof listing)) {
        // The restart class rewinds the listing and serves for the first batch only; kept on, it
        // would return that batch forever. The loop ends when a call fails, at the end of the
        // listing or on an error alike.
        kind = FileFullDirectoryInfo;
        for (size_t at = 0;;) {
            const FILE_FULL_DIR_INFO* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(listing + at);
            // The name has no terminator and its length is in bytes: 10 bytes are 5 characters.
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
    // The names are gathered first, so that nothing is deleted while the folder is still being
    // listed.
    std::vector<std::wstring> names;
    for_each_entry(folder, [&](const std::wstring& name, DWORD) { names.push_back(name); });
    for (const std::wstring& name : names) {
        DWORD error = 0;
        // Nothing descends into subfolders, so one that still has something in it stays. An entry
        // that cannot be opened is passed over.
        HANDLE entry = open_relative(folder, name, DELETE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                     FILE_OPEN_REPARSE_POINT | FILE_DELETE_ON_CLOSE |
                                         FILE_SYNCHRONOUS_IO_NONALERT,
                                     &error);
        // This close does the deleting, through FILE_DELETE_ON_CLOSE.
        if (entry != INVALID_HANDLE_VALUE) CloseHandle(entry);
    }
}

// The path the system gives for what HANDLE holds; "" when it gives none.
std::wstring final_path(HANDLE handle) {
    std::vector<WCHAR> path(32768);
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size it needs, so a length that does not
    // fit counts as no path.
    return length > 0 && length < path.size() ? std::wstring(path.data(), length) : L"";
}

bool is_the_same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

HANDLE open_relative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share,
                     ULONG disposition, ULONG options, DWORD* error) {
    UNICODE_STRING native_name;
    native_name.Buffer = const_cast<PWSTR>(name.c_str());
    // Counted in bytes without the terminator: a name of 5 characters gives 10.
    native_name.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    native_name.MaximumLength = native_name.Length;
    OBJECT_ATTRIBUTES attributes;
    // Giving the root here is what makes the name relative to the held folder rather than to a
    // path.
    InitializeObjectAttributes(&attributes, &native_name, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK done;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&handle, access, &attributes, &done, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition, options, nullptr, 0);
    // Success and informational statuses are not negative. *error is written only on failure, so
    // callers must not read it after a success.
    if (status >= 0) return handle;
    *error = RtlNtStatusToDosError(status);
    return INVALID_HANDLE_VALUE;
}

// FOLDER must have been opened with DELETE and listing access. It is emptied first because a
// folder with entries in it cannot be marked for deletion. The handle is no longer valid
// afterwards, whether or not the folder went.
void remove_held_folder(HANDLE folder) {
    remove_entries(folder);
    FILE_DISPOSITION_INFORMATION dispose = {TRUE};
    IO_STATUS_BLOCK done;
    NtSetInformationFile(folder, &done, &dispose, sizeof dispose, FileDispositionInformation);
    CloseHandle(folder);
}

HANDLE open_folder_where_it_is(HANDLE parent, const BY_HANDLE_FILE_INFORMATION& folder) {
    // Listed through a handle of its own: Wine keeps what it listed of a
    // handle, and the parent's was listed before the folder was made.
    DWORD error = 0;
    HANDLE listed = open_relative(parent, L"", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                  FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, &error);
    if (listed == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    std::wstring now;
    for_each_entry(listed, [&](const std::wstring& name, DWORD attributes) {
        // The listing cannot be stopped from in here, so once a match is found the remaining
        // entries are skipped.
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
    // The folder is opened a second time for removal, now without FILE_SHARE_DELETE, so that on
    // Windows nobody can rename or delete it while the caller holds the result.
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

void remove_stale_private_folders(HANDLE parent) {
    std::vector<std::wstring> names;
    for_each_entry(parent, [&](const std::wstring& name, DWORD attributes) {
        // Links are left out already here, and the name is narrowed because the test of names
        // takes a char string.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            is_private_directory_name(narrow(name.data(), name.size()).c_str()))
            names.push_back(name);
    });
    for (const std::wstring& name : names) {
        // The share mode of 0 makes the open fail while another handle has the folder open for
        // listing or deletion, which is how a folder in use is told from a leftover.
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
        // remove_held_folder closes the handle itself, so only the other branch closes it here.
        if (GetFileInformationByHandle(alone, &about) &&
            !(about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            remove_held_folder(alone);
        else
            CloseHandle(alone);
    }
}

void remove_stale_private_directories(const char* directory) {
    // CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE parent = CreateFileA(directory, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (parent == INVALID_HANDLE_VALUE) return;
    remove_stale_private_folders(parent);
    CloseHandle(parent);
}

bool is_entry_of(HANDLE entry, HANDLE folder, const std::wstring& name) {
    const std::wstring entry_path = final_path(entry), folder_path = final_path(folder);
    if (entry_path.empty() || folder_path.empty()) return true;
    // The path of a volume's root already ends in a backslash, others do not: \\?\C:\game and
    // a.txt give \\?\C:\game\a.txt.
    const std::wstring expected =
        folder_path + (folder_path.back() == L'\\' ? L"" : L"\\") + name;
    // Compared without regard to case, as the names were looked up.
    return CompareStringOrdinal(entry_path.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}
