// Names in the current directory. The Windows file system already matches
// names without regard to case, as DOS did.

#include "platform/windows/files.h"

#include <windows.h>

#include <string>

#include "platform/dos_errors.h"
#include "platform/host.h"
#include "platform/windows/installation_lock.h"
#include "platform/windows/private_directories.h"
#include "platform/windows/read_at.h"
#include "wad/wad_check.h"

bool is_entry_here(HANDLE file, const char* name) {
    HANDLE here = CreateFileA(".", FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (here == INVALID_HANDLE_VALUE) return true;  // nothing to tell it by
    std::wstring wide;
    for (const char* c = name; *c != '\0'; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    const bool entry = is_entry_of(file, here, wide);
    CloseHandle(here);
    return entry;
}

file_lookup host_find_file(const char* name, int* error_number) {
    // Any entry counts, directories too, as for the DOS attribute query.
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return file_found;
    const int error = error_number_for_dos_code(GetLastError());
    if (error == 2) return file_absent;
    *error_number = error;
    return file_failed;
}

// The directory of a BALEM_FX.WAD built from DOOM II (about 1,500 lumps)
// in one read.
static unsigned char directory_piece[32768];

wad_state host_check_wad(const char* name) {
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return wad_absent;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return wad_not_whole;
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return wad_not_whole;
    LARGE_INTEGER size;
    wad_verdict verdict = wad_verdict_not_whole;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size))
        verdict = check_built_wad(static_cast<unsigned long long>(size.QuadPart), read_handle_at, &file,
                                  directory_piece, sizeof directory_piece);
    CloseHandle(file);
    return verdict == wad_verdict_whole ? wad_whole : wad_not_whole;
}

file_removal host_remove_file(const char* name, int* error_number) {
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return nothing_to_remove;
    // A directory or a link of that name is the user's, not what a tool left.
    if (is_directory_or_link(attributes)) return nothing_to_remove;
    // Removed through the handle that was judged, as DeleteFile removes.
    HANDLE file = CreateFileA(name, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return file_removed;
        *error_number = error_number_for_dos_code(error);
        return removal_failed;
    }
    if (!is_entry_here(file, name)) {
        CloseHandle(file);
        return nothing_to_remove;
    }
    FILE_DISPOSITION_INFO remove{TRUE};
    const bool removed = SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (removed) return file_removed;
    *error_number = error_number_for_dos_code(error);
    return removal_failed;
}

bool host_plain_file_or_absent(const char* name) {
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (is_directory_or_link(attributes)) return false;
    // A hard link of another file, or under Wine a Unix link to one:
    // cmd.exe's "> NULL" would overwrite it.
    HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(file, &information);
    const bool here = is_entry_here(file, name);
    CloseHandle(file);
    return here && (!known || information.nNumberOfLinks == 1);
}

bool host_directory_writable(int* error_number) {
    // Judged by a file made there, the lock's, as the rights of this user
    // on this folder decide (a folder under C:\Program Files, a read-only
    // one), not by the volume alone.
    const DWORD denied = lock_file_not_made();
    if (denied == ERROR_ACCESS_DENIED || denied == ERROR_WRITE_PROTECT) {
        *error_number = error_number_for_dos_code(denied);
        return false;
    }
    // A read-only volume (a CD, a write-protected medium) where no lock was
    // tried. Asked through the directory itself: Wine's
    // GetVolumeInformation opens the volume's device, and where the user
    // may not read it (the usual case on Linux) it prints a warning over
    // the screen.
    HANDLE directory = CreateFileA(".", FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return true;
    DWORD flags = 0;
    const BOOL known = GetVolumeInformationByHandleW(directory, nullptr, 0, nullptr, nullptr,
                                                     &flags, nullptr, 0);
    CloseHandle(directory);
    if (known && (flags & FILE_READ_ONLY_VOLUME)) {
        *error_number = error_number_for_dos_code(ERROR_WRITE_PROTECT);
        return false;
    }
    return true;
}
