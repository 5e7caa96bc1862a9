/*
 * Sweeps a directory for leftovers, using a non-blocking lock as the test of whether one is still
 * in use. Candidates are filtered by name, type and owner, then opened, locked, emptied and
 * unlinked, with the lock held until the end. Entries are reached through open descriptors, not
 * rebuilt paths.
 */
#include "platform/posix/private_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/private_directory_names.h"

void remove_private_directory_entries(int locked) {
    // A second descriptor, because closedir() closes the one fdopendir() took; LOCKED and its
    // flock stay with the caller.
    const int listing_fd = openat(locked, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) {
        close(listing_fd);
        return;
    }
    while (const dirent* item = readdir(listing)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        // A plain unlink fails on a directory, so the second call takes an empty one; one with
        // entries stays, and its parent with it.
        if (unlinkat(locked, item->d_name, 0) != 0) unlinkat(locked, item->d_name, AT_REMOVEDIR);
    }
    closedir(listing);
}

void remove_stale_private_directories(const char* directory) {
    DIR* listing = opendir(directory);
    if (listing == nullptr) return;
    const int parent = dirfd(listing);
    while (const dirent* item = readdir(listing)) {
        if (!is_private_directory_name(item->d_name)) continue;
        struct stat status;
        if (fstatat(parent, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) continue;
        const int locked =
            openat(parent, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (locked < 0) continue;
        // With a live holder this fails at once, and the directory is passed over.
        if (flock(locked, LOCK_EX | LOCK_NB) == 0) {
            remove_private_directory_entries(locked);
            unlinkat(parent, item->d_name, AT_REMOVEDIR);
        }
        close(locked);
    }
    closedir(listing);
}
