// The installation lock: a file of the game directory that one launcher at
// a time holds open, shared with nobody, and that the system deletes when
// it is closed (FILE_FLAG_DELETE_ON_CLOSE). So the lock needs no byte
// ranges and no clean-up: it goes with the handle, also when the launcher
// is killed, and a successful installation leaves no file behind. A file
// of that name left by a power cut is taken over by the next launcher, and
// goes when it is done. The handle is not inheritable: no command holds it.

#include <windows.h>

#include "platform/host.h"

namespace {

constexpr wchar_t lock_file[] = L"BALEM_FX.LCK";
constexpr DWORD poll_milliseconds = 50;

HANDLE lock = INVALID_HANDLE_VALUE;

HANDLE open_lock_file() {
    return CreateFileW(lock_file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

// Whether the open failed because another launcher has the file open: a
// sharing violation, or a file still there that the system is deleting
// (access is denied to it until its last handle is closed).
bool held_elsewhere(DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    return error == ERROR_ACCESS_DENIED && GetFileAttributesW(lock_file) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool host_lock_installation(bool wait) {
    if (lock != INVALID_HANDLE_VALUE) return true;
    for (;;) {
        lock = open_lock_file();
        if (lock != INVALID_HANDLE_VALUE) return true;
        // A directory where no file can be made (read-only, no rights):
        // the launcher goes on without, and the installation's own checks
        // say what is wrong.
        if (!held_elsewhere(GetLastError())) return true;
        if (!wait) return false;
        // An open shared with nobody cannot be waited on: the launcher
        // asks again, often enough that the wait ends soon after the
        // other launcher's installation.
        Sleep(poll_milliseconds);
    }
}

void host_unlock_installation() {
    if (lock == INVALID_HANDLE_VALUE) return;
    CloseHandle(lock);
    lock = INVALID_HANDLE_VALUE;
}
