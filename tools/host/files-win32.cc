// Inputs and outputs on Windows: a file is judged by the handle it was
// opened with (a disk file, not a device or a pipe), and a built file is
// flushed to the disk before it is moved into place with write-through.

#include <windows.h>

#include <string>

#include "adapter.h"
#include "platform/windows/read_at.h"
#include "wad/wad_check.h"

namespace {

std::string error_text(DWORD error) {
    char text[256];
    // No insert arguments are passed, so placeholders in the system's text must be left alone.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break, which would spoil the one-line
    // message built around them.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    // A length of 0 means no text was found or it did not fit, and the number stands in: code 5
    // would read "error 5".
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

// Opens PATH (for writing too when WRITE, to flush it) and returns its
// handle when it is a disk file; otherwise INVALID_HANDLE_VALUE with
// *problem said in words.
HANDLE open_regular(const std::string& path, bool write, std::string* problem) {
    // Asked first because CreateFileA, opened this way, refuses a directory with a mere "access
    // denied". If the attributes cannot be had, the open below fails with the real reason or
    // succeeds.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *problem = "is a directory, not a file";
        return INVALID_HANDLE_VALUE;
    }
    // A reader tolerates others writing the file; a caller that will flush it shuts other writers
    // out. Neither shares deletion, so the file cannot be renamed while this handle is open.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                                FILE_SHARE_READ | (write ? 0 : FILE_SHARE_WRITE), nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *problem = "cannot be read: " + error_text(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // Names such as NUL open without error, so only the handle's type tells them from a file.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *problem = "is a device or a pipe, not a file";
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Leaves the handle open whatever the verdict; closing it is the caller's part.
bool is_whole_wad(HANDLE handle, built_kind kind, std::string* problem) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
        *problem = "cannot be looked at: " + error_text(GetLastError());
        return false;
    }
    HANDLE file = handle;
    // Big enough for the directory of an IWAD in one read.
    static unsigned char directory_piece[64 * 1024];
    const auto check = kind == built_sprite_build ? check_built_wad : check_whole_wad;
    switch (check(static_cast<unsigned long long>(size.QuadPart), read_handle_at, &file,
                  directory_piece, sizeof directory_piece)) {
    case wad_verdict_whole: return true;
    case wad_verdict_not_whole:
        *problem = kind == built_sprite_build
                       ? "is not a whole sprite build (cut short, no PWAD of lumps, or its "
                         "sprite or flat section broken)"
                       : "is not a whole WAD (cut short, or no WAD at all)";
        return false;
    // Goes on to the message below, which takes the thread's last error, so no other Windows call
    // should come in between.
    case wad_verdict_unreadable: break;
    }
    *problem = "cannot be read: " + error_text(GetLastError());
    return false;
}

}  // namespace

void check_input(const std::string& path, bool wad) {
    std::string problem;
    HANDLE handle = open_regular(path, false, &problem);
    // The handle is tested first, so the WAD check never gets an invalid one, and problem holds
    // the words of the step that failed.
    const bool good =
        handle != INVALID_HANDLE_VALUE && (!wad || is_whole_wad(handle, built_wad, &problem));
    // Closed before fail, which does not return.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!good) fail(status_missing_file, absolute(path) + " " + problem);
}

// The order matters: check, flush, close, then move. A failure at any step before the move leaves
// the existing target as it was.
void put_in_place(const std::string& built, const std::string& target, built_kind kind) {
    std::string problem;
    // Opened for writing although nothing is written, because FlushFileBuffers needs a handle with
    // write access.
    HANDLE handle = open_regular(built, true, &problem);
    if (handle == INVALID_HANDLE_VALUE)
        fail(status_failure, "the built " + base_of(target) + " " + problem);
    if (kind != built_file && !is_whole_wad(handle, kind, &problem)) {
        CloseHandle(handle);
        fail(status_failure, "the built " + base_of(target) + " " + problem +
                                 ": it is not put in place");
    }
    if (!FlushFileBuffers(handle)) {
        // Saved at once, since CloseHandle may change the last error.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        fail(status_failure, "cannot write the built " + base_of(target) + " to the disk: " +
                                 error_text(error));
    }
    // Must come before the move, which would otherwise fail with a sharing violation on this very
    // handle.
    CloseHandle(handle);
    stop_if_signalled();
    // Copying is not allowed for in the flags, so built has to be on the same volume as target;
    // across volumes the move fails instead of leaving a partly copied file.
    if (!MoveFileExA(built.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(status_failure, "cannot put the built file in place as " + absolute(target) + ": " +
                                 error_text(GetLastError()));
}
