// Inputs and outputs on Windows: a file is judged by the handle it was
// opened with (a disk file, not a device or a pipe), and a built file is
// flushed to the disk before it is renamed into place by its handle.

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "adapter.h"
#include "platform/windows/read_at.h"
#include "wad/wad_check.h"
#include "windows/held.h"

std::string error_text(DWORD error) {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

namespace {

// Opens PATH for reading and returns its handle when it is a disk file;
// otherwise INVALID_HANDLE_VALUE with *problem said in words.
HANDLE open_regular(const std::string& path, std::string* problem) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *problem = "is a directory, not a file";
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *problem = "cannot be read: " + error_text(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *problem = "is a device or a pipe, not a file";
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool is_whole_wad(HANDLE handle, built_kind kind, std::string* problem) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
        *problem = "cannot be looked at: " + error_text(GetLastError());
        return false;
    }
    HANDLE file = handle;
    switch (judge_wad(static_cast<unsigned long long>(size.QuadPart), read_handle_at, &file, kind,
                      problem)) {
    case wad_verdict_whole: return true;
    case wad_verdict_not_whole: return false;
    case wad_verdict_unreadable: break;
    }
    *problem = "cannot be read: " + error_text(GetLastError());
    return false;
}

}  // namespace

void check_input(const std::string& path, bool wad) {
    std::string problem;
    HANDLE handle = open_regular(path, &problem);
    const bool good =
        handle != INVALID_HANDLE_VALUE && (!wad || is_whole_wad(handle, built_wad, &problem));
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!good) fail(status_missing_file, absolute(path) + " " + problem);
}

void put_in_place(const held_folder& in, HANDLE built, const std::string& target,
                  built_kind kind) {
    std::string problem;
    if (kind != built_file && !is_whole_wad(built, kind, &problem)) {
        CloseHandle(built);
        fail(status_failure, "the built " + target + " " + problem + ": it is not put in place");
    }
    if (!FlushFileBuffers(built)) {
        const DWORD error = GetLastError();
        CloseHandle(built);
        fail(status_failure, "cannot write the built " + target + " to the disk: " + error_text(error));
    }
    stop_if_signalled();
    const std::string target_path = directory_of(in.path) + "\\" + target;
    // The rename goes from the held handle into the held folder, so on
    // Windows it cannot put the file anywhere else. Wine renames by the
    // names the handles were opened by: a file made after a program of the
    // system it runs on swapped the folder for a link is named where the
    // link leads, and a swap just before the rename moves what the link
    // leads to. Either way someone works against the build: it is not kept.
    const std::string moved = in.path + " was moved aside or replaced while the file was built: "
                                        "the built " + target + " is not put in place";
    if (!still_in_place(in) || !is_entry_of(built, in.handle, wide(target))) {
        CloseHandle(built);
        fail(status_failure, moved);
    }
    const std::wstring new_name = wide(target);
    std::vector<unsigned char> rename(sizeof(FILE_RENAME_INFORMATION) + new_name.size() * sizeof(WCHAR));
    FILE_RENAME_INFORMATION* to = reinterpret_cast<FILE_RENAME_INFORMATION*>(rename.data());
    to->ReplaceIfExists = TRUE;
    to->RootDirectory = in.parent;
    to->FileNameLength = static_cast<ULONG>(new_name.size() * sizeof(WCHAR));
    new_name.copy(to->FileName, new_name.size());
    IO_STATUS_BLOCK done;
    const NTSTATUS status = NtSetInformationFile(built, &done, to, static_cast<ULONG>(rename.size()),
                                                 FileRenameInformation);
    if (status < 0) {
        CloseHandle(built);
        fail(status_failure, "cannot put the built file in place as " + target_path + ": " +
                                 error_text(RtlNtStatusToDosError(status)));
    }
    // A swap between that look and the rename shows only after it: then
    // the file goes again when it is the one under the new name, and what
    // is there otherwise (what the link led to, moved by Wine) is left.
    DWORD error = 0;
    HANDLE named = open_relative(in.parent, new_name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                 FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, &error);
    const bool ours = named != INVALID_HANDLE_VALUE && same_object(named, built);
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    if (!ours || !still_in_place(in)) {
        if (ours) {
            FILE_DISPOSITION_INFORMATION dispose = {TRUE};
            NtSetInformationFile(built, &done, &dispose, sizeof dispose, FileDispositionInformation);
        }
        CloseHandle(built);
        fail(status_failure, moved);
    }
    // The new name, on the disk too, as the move with write-through did.
    const bool flushed = FlushFileBuffers(built);
    error = GetLastError();
    CloseHandle(built);
    if (!flushed)
        fail(status_failure, "cannot write the directory of " + target_path + " to the disk: " +
                                 error_text(error));
}
