// Names in the current directory, matched without regard to case as the DOS
// file system matches them, by the one rule of names.h.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/names.h"
#include "platform/posix/read_at.h"
#include "wad/wad_check.h"

namespace {

// The directory of a BALEM_FX.WAD built from DOOM II (about 1,500 lumps)
// in one read.
unsigned char directory_piece[32768];

}  // namespace

file_lookup host_find_file(const char* name, int* error_number) {
    int error = 0;
    if (look_up_name(name, &error) == name_found) return file_found;
    // 2 whenever the name is simply not there (a dangling link or a loop
    // included); otherwise the errno of the call that failed.
    if (name_not_there(error)) return file_absent;
    *error_number = error;
    return file_failed;
}

wad_state host_check_wad(const char* name) {
    name_path entry;
    int error = 0;
    const name_lookup found = look_up_name(name, &entry, &error);
    // A link to nothing is no file, as host_find_file says.
    if (found != name_found) return wad_absent;
    // Without blocking: a FIFO or a device of that name must not hang the
    // launcher; it is no whole WAD.
    const int descriptor = open(entry.text, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return wad_not_whole;
    struct stat status;
    wad_verdict verdict = wad_verdict_not_whole;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        verdict = check_built_wad(static_cast<unsigned long long>(status.st_size), read_descriptor_at,
                                  const_cast<int*>(&descriptor), directory_piece,
                                  sizeof directory_piece);
    close(descriptor);
    return verdict == wad_verdict_whole ? wad_whole : wad_not_whole;
}

file_removal host_remove_file(const char* name, int* error_number) {
    name_path entry;
    int error = 0;
    const name_lookup found = look_up_name(name, &entry, &error);
    if (found != name_found && found != name_unresolved) return nothing_to_remove;
    // Only a plain file can be what a tool left: a directory or a symbolic
    // link of that name is the user's.
    struct stat status;
    if (lstat(entry.text, &status) != 0 || !S_ISREG(status.st_mode)) return nothing_to_remove;
    if (unlink(entry.text) == 0 || errno == ENOENT) return file_removed;
    *error_number = errno;
    return removal_failed;
}

bool host_plain_file_or_absent(const char* name) {
    // The exact name is what the shell opens; the entry the rule picks is
    // what the name means here, and what a file system that ignores case
    // opens. A directory that cannot be read hides no other case.
    struct stat status;
    if (lstat(name, &status) != 0) {
        if (errno != ENOENT) return true;
        name_path entry;
        int error = 0;
        const name_lookup found = look_up_name(name, &entry, &error);
        if (found != name_found && found != name_unresolved) return true;
        if (lstat(entry.text, &status) != 0) return true;
    }
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

bool host_directory_writable(int* error_number) {
    // The effective ids decide, as they do when the tool creates its files;
    // a read-only mount answers EROFS.
    if (faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
    *error_number = errno;
    return false;
}
