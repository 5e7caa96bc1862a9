// The adapters' private directories on POSIX: made with a name that tells
// whose they are, of mode 0700 whatever the umask, locked with flock while
// they are in use, held by descriptor, removed on every way out, and cleared
// by a later run (platform/posix/private_directories.h) when their process
// was killed before it could remove them.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/private_directories.h"
#include "posix/held.h"

namespace {

std::vector<held_directory> made_directories;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Six letters or digits, as mkdtemp makes them, from a state seeded once
// from the system's randomness (the clock and the pid where there is none).
std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t state = 0;
    if (state == 0) {
        const int random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (random < 0 || read(random, &state, sizeof state) != static_cast<ssize_t>(sizeof state)) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            state = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 20 ^
                    static_cast<uint64_t>(getpid()) << 40;
        }
        if (random >= 0) close(random);
        state |= 1;
    }
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        suffix += letters[state % (sizeof letters - 1)];
    }
    return suffix;
}

// Whether the directory open as DIRECTORY holds nothing: 1 or 0, or -1
// with errno set when it could not be read.
int is_empty(int directory) {
    const int listing_fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return -1;
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) {
        const int error = errno;
        close(listing_fd);
        errno = error;
        return -1;
    }
    int empty = 1;
    while (const dirent* item = readdir(listing)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(listing);
    return empty;
}

// Opens NAME of PARENT, just made, and takes it only when it is what was
// made: a directory of this user's, of mode 0700, empty, and still under
// that name once locked. Another run's clean-up may find it unlocked between
// the making and the flock and remove it: then errno is EAGAIN, and another
// may be made. Another user may rename it aside and put something else
// there: then errno is EXDEV. Any other errno is what stopped the look (too
// many open files, say), not a sign of anyone's work. The lock is not
// closed on exec, so that a program the adapter started (and that may
// outlive it, killed) holds it too.
int take_made_directory(int parent, const std::string& name) {
    const int directory =
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK);
    if (directory < 0) {
        // Gone: taken by a clean-up. A link, no directory or another's:
        // put there.
        if (errno == ENOENT) errno = EAGAIN;
        if (errno == ELOOP || errno == ENOTDIR || errno == EACCES) errno = EXDEV;
        return -1;
    }
    struct stat held, named;
    int error = EXDEV;
    int empty = 0;
    if (fstat(directory, &held) != 0) {
        error = errno;
    } else if (held.st_uid == geteuid() && (held.st_mode & 07777) == private_directory_mode &&
               (empty = is_empty(directory)) < 0) {
        error = errno;
    } else if (empty == 1) {
        if (flock(directory, LOCK_EX | LOCK_NB) != 0) {
            error = EAGAIN;
        } else if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            error = EAGAIN;
        } else if (same_file(held, named)) {
            return directory;
        } else {
            // The one made, moved aside: it goes from where it was put.
            remove_held_directory(parent, name.c_str(), directory);
        }
    }
    close(directory);
    errno = error;
    return -1;
}

}  // namespace

int make_directory_at(int parent, const std::string& name) {
    // The umask would take from the mode what the directory needs (a umask
    // of 777 makes one nobody may enter), so it is set aside for the mkdir.
    const mode_t umask_was = umask(077);
    const int made = mkdirat(parent, name.c_str(), private_directory_mode);
    umask(umask_was);
    if (made != 0) return -1;
    const int directory = take_made_directory(parent, name);
    if (directory < 0) {
        const int error = errno;
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);  // only an empty directory goes
        errno = error;
    }
    return directory;
}

std::string make_private_directory(const std::string& directory) {
    const int parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return "";
    remove_stale_private_directories_at(parent);
    std::string parent_path = absolute(directory);
    if (parent_path.size() > 1 && parent_path.back() == '/') parent_path.pop_back();
    const std::string stem = std::string(".") + adapter_name() + "-" +
                             std::to_string(static_cast<long>(getpid())) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + random_suffix();
        const std::string path = (parent_path == "/" ? "" : parent_path) + "/" + name;
        const int made = make_directory_at(parent, name);
        if (made < 0 && errno == EXDEV)
            fail(status_failure, path + " was moved aside or replaced as soon as it was made: "
                                        "nothing is built there");
        if (made < 0 && errno != EEXIST && errno != EAGAIN) break;
        if (made < 0) continue;
        made_directories.push_back({path, parent_path, name, made, parent});
        return path;
    }
    const int error = errno == EEXIST ? EAGAIN : errno;
    close(parent);
    errno = error;
    return "";
}

std::string make_scratch_directory() {
    std::vector<std::string> places;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') places.push_back(tmpdir);
    places.push_back("/tmp");
    places.push_back(current_directory());
    std::string tried;
    for (const std::string& place : places) {
        std::string made = make_private_directory(place);
        if (!made.empty()) return made;
        tried += (tried.empty() ? "" : ", ") + place + " (" + std::strerror(errno) + ")";
    }
    fail(status_failure, "cannot make a scratch directory in " + tried);
}

held_directory held_private_directory(const std::string& path) {
    for (const held_directory& made : made_directories)
        if (made.path == path) return made;
    return {};
}

bool still_in_place(const held_directory& held) {
    struct stat holds, named;
    return fstat(held.descriptor, &holds) == 0 &&
           fstatat(held.parent, held.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(holds, named);
}

// Each is emptied through the descriptor it is held by, never through a
// link put in its place, then removed where it is, under whatever name.
void remove_private_directories() {
    while (!made_directories.empty()) {
        const held_directory& made = made_directories.back();
        remove_private_directory_entries(made.descriptor);
        remove_held_directory(made.parent, made.name.c_str(), made.descriptor);
        close(made.descriptor);
        close(made.parent);
        made_directories.pop_back();
    }
}
