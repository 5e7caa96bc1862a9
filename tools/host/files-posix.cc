// Inputs and outputs on POSIX: a file is opened without blocking and judged
// by fstat on that descriptor, and a built file goes to the disk before its
// name does.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "adapter.h"
#include "platform/posix/read_at.h"
#include "wad/wad_check.h"

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

// Opens PATH for reading without blocking (a FIFO with no writer would
// otherwise wait for ever) and without letting the open change a
// terminal's ownership. Returns the descriptor of a regular file, or -1
// with *problem said in words.
int open_regular(const std::string& path, std::string* problem) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *problem = std::string("cannot be read: ") + std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        *problem = std::string("cannot be looked at: ") + std::strerror(errno);
        close(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        *problem = std::string("is ") + kind_of(status.st_mode) + ", not a file";
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the open regular file DESCRIPTOR is a whole WAD (a whole sprite
// build when KIND asks for one); *problem says why not.
bool is_whole_wad(int descriptor, built_kind kind, std::string* problem) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        *problem = std::string("cannot be looked at: ") + std::strerror(errno);
        return false;
    }
    int file = descriptor;
    // Big enough for the directory of an IWAD in one read.
    static unsigned char directory_piece[64 * 1024];
    const auto check = kind == built_sprite_build ? check_built_wad : check_whole_wad;
    switch (check(static_cast<unsigned long long>(status.st_size), read_descriptor_at, &file,
                  directory_piece, sizeof directory_piece)) {
    case wad_verdict_whole: return true;
    case wad_verdict_not_whole:
        *problem = kind == built_sprite_build
                       ? "is not a whole sprite build (cut short, no PWAD of lumps, or its "
                         "sprite or flat section broken)"
                       : "is not a whole WAD (cut short, or no WAD at all)";
        return false;
    case wad_verdict_unreadable: break;
    }
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
}

int fsync_retrying(int descriptor) {
    int result;
    while ((result = fsync(descriptor)) != 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

void check_input(const std::string& path, bool wad) {
    std::string problem;
    const int descriptor = open_regular(path, &problem);
    if (descriptor >= 0 && (!wad || is_whole_wad(descriptor, built_wad, &problem))) {
        close(descriptor);
        return;
    }
    if (descriptor >= 0) close(descriptor);
    fail(status_missing_file, absolute(path) + " " + problem);
}

void put_in_place(const std::string& built, const std::string& target, built_kind kind) {
    std::string problem;
    const int descriptor = open_regular(built, &problem);
    if (descriptor >= 0 && kind != built_file && !is_whole_wad(descriptor, kind, &problem)) {
        close(descriptor);
        fail(status_failure, "the built " + base_of(target) + " " + problem +
                                 ": it is not put in place");
    }
    if (descriptor < 0)
        fail(status_failure, "the built " + base_of(target) + " " + problem);
    if (fsync_retrying(descriptor) != 0) {
        const int error = errno;
        close(descriptor);
        fail(status_failure, "cannot write the built " + base_of(target) + " to the disk: " +
                                 std::strerror(error));
    }
    close(descriptor);
    stop_if_signalled();
    if (rename(built.c_str(), target.c_str()) != 0)
        fail(status_failure, "cannot put the built file in place as " + absolute(target) + ": " +
                                 std::strerror(errno));
    // The new name, on the disk too: without this a power cut may leave the
    // directory as it was, or (on some file systems) the name with no data.
    const int directory =
        open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // EINVAL: a file system that cannot sync a directory (it keeps names
    // with their data).
    if (directory < 0 || (fsync_retrying(directory) != 0 && errno != EINVAL)) {
        const int error = errno;
        if (directory >= 0) close(directory);
        fail(status_failure, "cannot write the directory of " + absolute(target) +
                                 " to the disk: " + std::strerror(error));
    }
    close(directory);
}
