// Names in the current directory, matched without regard to case as the DOS
// file system matches them, by the one rule of names.h.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/names.h"

namespace {

// The error number the program shows: 2 whenever the name is simply not
// there (a dangling link or a loop included), otherwise the errno of the
// call that failed.
int error_number_for(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? 2 : error;
}

}  // namespace

int host_file_exists(const char* name, int* error_number) {
    int error = 0;
    if (look_up_name(name, &error) == name_found) return 1;
    *error_number = error_number_for(error);
    return 0;
}

int host_remove_file(const char* name) {
    name_path entry;
    int error = 0;
    name_lookup found = look_up_name(name, &entry, &error);
    if (found != name_found && found != name_unresolved) return 0;
    // Only a plain file can be what a tool left: a directory or a symbolic
    // link of that name is the user's.
    struct stat status;
    if (lstat(entry.text, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return unlink(entry.text) == 0 ? 1 : 0;
}

int host_plain_file_or_absent(const char* name) {
    // The exact name is what the shell opens; the entry the rule picks is
    // what the name means here, and what a file system that ignores case
    // opens. A directory that cannot be read hides no other case.
    struct stat status;
    if (lstat(name, &status) != 0) {
        if (errno != ENOENT) return 1;
        name_path entry;
        int error = 0;
        name_lookup found = look_up_name(name, &entry, &error);
        if (found != name_found && found != name_unresolved) return 1;
        if (lstat(entry.text, &status) != 0) return 1;
    }
    return S_ISREG(status.st_mode) && status.st_nlink == 1 ? 1 : 0;
}
