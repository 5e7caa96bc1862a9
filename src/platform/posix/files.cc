// Names in the current directory, matched without regard to case as the DOS
// file system matches them.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <strings.h>

#include "platform/host.h"

namespace {

// The error number the program shows: 2 whenever the name is simply not
// there, otherwise the errno of the call that failed.
int error_number_for(int error) {
    return error == ENOENT || error == ENOTDIR ? 2 : error;
}

// Looks through the current directory once for an entry whose name equals
// this one without regard to ASCII case. Returns 1 with *entry set, 0 when
// there is none, -1 with errno set when the directory cannot be read.
int find_in_other_case(const char* name, std::string* entry) {
    DIR* directory = opendir(".");
    if (directory == nullptr) return -1;
    int found = 0;
    errno = 0;
    while (dirent* item = readdir(directory)) {
        if (strcasecmp(item->d_name, name) == 0) {
            *entry = item->d_name;
            found = 1;
            break;
        }
    }
    int error = errno;
    closedir(directory);
    if (found == 0 && error != 0) {
        errno = error;
        return -1;
    }
    return found;
}

}  // namespace

int host_file_exists(const char* name, int* error_number) {
    struct stat status;
    if (stat(name, &status) == 0) return 1;
    if (errno != ENOENT) {
        *error_number = error_number_for(errno);
        return 0;
    }
    std::string entry;
    int found = find_in_other_case(name, &entry);
    if (found < 0) {
        *error_number = error_number_for(errno);
        return 0;
    }
    if (found == 0) {
        *error_number = 2;
        return 0;
    }
    // Symbolic links are followed: a dangling one is not there.
    if (stat(entry.c_str(), &status) == 0) return 1;
    *error_number = error_number_for(errno);
    return 0;
}

int host_remove_file(const char* name) {
    std::string entry = name;
    struct stat status;
    if (lstat(name, &status) != 0) {
        if (errno != ENOENT || find_in_other_case(name, &entry) != 1) return 0;
        if (lstat(entry.c_str(), &status) != 0) return 0;
    }
    // Only a plain file can be what a tool left: a directory or a symbolic
    // link of that name is the user's.
    if (!S_ISREG(status.st_mode)) return 0;
    return unlink(entry.c_str()) == 0 ? 1 : 0;
}

int host_plain_file_or_absent(const char* name) {
    // The exact name is what the shell opens; another case of it is what the
    // name means here, and what a file system that ignores case opens.
    std::string entry = name;
    struct stat status;
    if (lstat(name, &status) != 0) {
        if (errno != ENOENT || find_in_other_case(name, &entry) != 1) return 1;
        if (lstat(entry.c_str(), &status) != 0) return 1;
    }
    return S_ISREG(status.st_mode) && status.st_nlink == 1 ? 1 : 0;
}
