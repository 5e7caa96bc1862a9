#include "platform/posix/private_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/private_directory_names.h"

namespace {

bool is_dot_or_dot_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entries of the directory open as DIRECTORY, read through a descriptor
// of its own, so that DIRECTORY stays open for the caller.
DIR* list_entries(int directory) {
    const int listing_fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return nullptr;
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) close(listing_fd);
    return listing;
}

// What an adapter puts in its directory: files, links, and a directory of
// those (the IWAD's). DEPTH counts how far below the private directory.
void remove_entries(int directory, int depth) {
    DIR* listing = list_entries(directory);
    if (listing == nullptr) return;
    while (const dirent* item = readdir(listing)) {
        if (is_dot_or_dot_dot(item->d_name) || unlinkat(directory, item->d_name, 0) == 0) continue;
        if (depth > 0) continue;
        const int inner =
            openat(directory, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        remove_entries(inner, depth + 1);
        close(inner);
        unlinkat(directory, item->d_name, AT_REMOVEDIR);
    }
    closedir(listing);
}

}  // namespace

void remove_private_directory_entries(int locked) { remove_entries(locked, 0); }

void remove_held_directory(int parent, const char* name, int held) {
    struct stat held_status, named;
    if (fstat(held, &held_status) != 0) return;
    // Another user may rename it while it is looked for (between a look and
    // the removal, or while the directory is listed): it is looked for
    // again, for a few rounds, until the entry that is it has gone.
    // Whether ENTRY was it and has gone, or was it and cannot go now.
    auto done_with = [&](const char* entry) {
        if (fstatat(parent, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(named, held_status))
            return false;
        return unlinkat(parent, entry, AT_REMOVEDIR) == 0 || (errno != ENOENT && errno != ENOTDIR);
    };
    for (int round = 0; round < 4; ++round) {
        if (done_with(name)) return;
        DIR* listing = list_entries(parent);
        if (listing == nullptr) return;
        bool found = false;
        while (const dirent* item = readdir(listing)) {
            if (!is_dot_or_dot_dot(item->d_name) && done_with(item->d_name)) {
                found = true;
                break;
            }
        }
        closedir(listing);
        if (found) return;
    }
}

void remove_stale_private_directories_at(int parent) {
    DIR* listing = list_entries(parent);
    if (listing == nullptr) return;
    while (const dirent* item = readdir(listing)) {
        if (!is_private_directory_name(item->d_name)) continue;
        // One that a umask of 777 left without any permission (earlier
        // adapters made them so) could never be entered: it goes when empty.
        struct stat named;
        if (fstatat(parent, item->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(named.st_mode) && named.st_uid == geteuid() && (named.st_mode & 07777) == 0) {
            unlinkat(parent, item->d_name, AT_REMOVEDIR);
            continue;
        }
        // Without blocking: a FIFO of such a name must not hold anybody up.
        const int locked = openat(parent, item->d_name,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (locked < 0) continue;
        // Judged by what was opened, not by the name, which may be swapped.
        struct stat status;
        if (fstat(locked, &status) == 0 && status.st_uid == geteuid() &&
            (status.st_mode & 07777) == private_directory_mode &&
            flock(locked, LOCK_EX | LOCK_NB) == 0) {
            remove_private_directory_entries(locked);
            remove_held_directory(parent, item->d_name, locked);
        }
        close(locked);
    }
    closedir(listing);
}

void remove_stale_private_directories(const char* directory) {
    const int parent = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    remove_stale_private_directories_at(parent);
    close(parent);
}
