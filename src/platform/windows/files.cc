// Names in the current directory. The Windows file system already matches
// names without regard to case, as DOS did.

#include <windows.h>

#include "platform/host.h"
#include "platform/dos_errors.h"

int host_file_exists(const char* name, int* error_number) {
    // Any entry counts, directories too, as for the DOS attribute query.
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return 1;
    *error_number = error_number_for_dos_code(GetLastError());
    return 0;
}

int host_remove_file(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    // A directory or a link of that name is the user's, not what a tool left.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    return DeleteFileA(name) ? 1 : 0;
}

int host_plain_file_or_absent(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    // A hard link of another file: cmd.exe's "> NULL" would overwrite it.
    HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return !known || information.nNumberOfLinks == 1 ? 1 : 0;
}
