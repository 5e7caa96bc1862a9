// The installation lock: a file of the game directory that one launcher at
// a time holds open, shared with nobody, and that the system deletes when
// it is closed (FILE_FLAG_DELETE_ON_CLOSE). So the lock needs no byte
// ranges and no clean-up: it goes with the handle, also when the launcher
// is killed, and a successful installation leaves no file behind. A file
// of that name left by a power cut is taken over by the next launcher, and
// goes when it is done. The handle is not inheritable: no command holds it.
//
// A directory or a link of that name no launcher made: it is said at once
// and never opened as the lock, and the open follows no link on Windows
// (one put there meanwhile is opened as itself, so what it points to is
// never deleted). Wine follows a Unix link whatever the open asks: there
// only the look before the open keeps what it leads to, and a link to a
// name where nothing is is never made through. A file that
// this user may not open (another user's, a read-only one) is said as such:
// the caller waits a while and then names it.

#include <windows.h>

#include "platform/windows/installation_lock.h"

#include "common/texts.h"
#include "platform/host.h"
#include "platform/windows/files.h"

namespace {

constexpr DWORD pause_milliseconds = 20;
constexpr int pauses_per_slice = lock_wait_slice_milliseconds / pause_milliseconds;

HANDLE lock = INVALID_HANDLE_VALUE;
// Why no lock's file could be made in the game directory, or 0.
DWORD made_no_file = 0;

// Whether the entry of the lock's name, when there is one, is a link that
// Wine shows as what it leads to. Asked of a handle that deletes nothing:
// the lock's own deletes what it holds when it closes, and under Wine that
// is what the link leads to.
bool a_link_wine_follows() {
    HANDLE entry = CreateFileA(windows_lock_file, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return false;
    const bool link = !is_entry_here(entry, windows_lock_file);
    CloseHandle(entry);
    return link;
}

HANDLE open_lock(DWORD disposition) {
    return CreateFileA(windows_lock_file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// How many times a name that is neither there nor free is looked at before
// it counts as a link to nowhere.
constexpr int looks_at_a_taken_name = 3;

lock_outcome try_to_lock() {
    const DWORD attributes = GetFileAttributesA(windows_lock_file);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (is_directory_or_link(attributes) || a_link_wine_follows()))
        return lock_not_a_file;
    // The file is opened where it is there and made only where nothing is:
    // Wine would follow a Unix link to a name where nothing is and make
    // that file. A name that is neither there nor free, look after look, is
    // such a link; once, it may be another launcher's lock made in between.
    DWORD error = 0;
    for (int look = 0; look < looks_at_a_taken_name; ++look) {
        lock = open_lock(OPEN_EXISTING);
        if (lock != INVALID_HANDLE_VALUE) return lock_held;
        error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) break;
        lock = open_lock(CREATE_NEW);
        if (lock != INVALID_HANDLE_VALUE) return lock_held;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS) break;
    }
    if (error == ERROR_FILE_EXISTS) return lock_not_a_file;
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return lock_taken;
    if (error == ERROR_ACCESS_DENIED) {
        // Denied to a file that is there: not this user's to open, or one
        // that the system is deleting as its last handle closes.
        const DWORD now = GetFileAttributesA(windows_lock_file);
        if (now != INVALID_FILE_ATTRIBUTES)
            return is_directory_or_link(now) ? lock_not_a_file : lock_unopenable;
    }
    // A directory where no file can be made (read-only, no rights): the
    // launcher goes on without, and the check of the directory says so
    // (lock_file_not_made) before anything runs.
    made_no_file = error;
    return lock_held;
}

}  // namespace

lock_outcome host_lock_installation(bool wait) {
    if (lock != INVALID_HANDLE_VALUE) return lock_held;
    // An open shared with nobody cannot be waited on: the launcher asks
    // again, often enough that the wait ends soon after the other
    // launcher's installation.
    for (int pauses = 0;; ++pauses) {
        const lock_outcome outcome = try_to_lock();
        if (outcome == lock_held || outcome == lock_not_a_file) return outcome;
        if (!wait || pauses == pauses_per_slice) return outcome;
        Sleep(pause_milliseconds);
    }
}

void host_unlock_installation() {
    if (lock == INVALID_HANDLE_VALUE) return;
    CloseHandle(lock);
    lock = INVALID_HANDLE_VALUE;
}

const char* host_lock_file() { return windows_lock_file; }

DWORD lock_file_not_made() { return made_no_file; }
