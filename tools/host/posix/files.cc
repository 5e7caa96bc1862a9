// Inputs and outputs on POSIX: a file is opened without blocking and judged
// by fstat on that descriptor, and a built file goes to the disk before its
// name does, renamed between held descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "adapter.h"
#include "platform/posix/read_at.h"
#include "posix/held.h"
#include "wad/wad_check.h"

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

// Opens PATH of the directory open as DIRECTORY (AT_FDCWD: the current
// one) for reading without blocking (a FIFO with no writer would otherwise
// wait for ever) and without letting the open change a terminal's
// ownership. Returns the descriptor of a regular file, or -1 with *problem
// said in words.
int open_regular(int directory, const std::string& path, int flags, std::string* problem) {
    const int descriptor =
        openat(directory, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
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
    switch (judge_wad(static_cast<unsigned long long>(status.st_size), read_descriptor_at, &file,
                      kind, problem)) {
    case wad_verdict_whole: return true;
    case wad_verdict_not_whole: return false;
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

int open_input(const std::string& path, bool wad) {
    std::string problem;
    const int descriptor = open_regular(AT_FDCWD, path, 0, &problem);
    if (descriptor >= 0 && (!wad || is_whole_wad(descriptor, built_wad, &problem)))
        return descriptor;
    if (descriptor >= 0) close(descriptor);
    fail(status_missing_file, absolute(path) + " " + problem);
}

void check_input(const std::string& path, bool wad) { close(open_input(path, wad)); }

std::string descriptor_path(int descriptor) { return "/dev/fd/" + std::to_string(descriptor); }

void put_in_place(const held_directory& built_in, const std::string& built,
                  const std::string& target, built_kind kind) {
    std::string problem;
    const int descriptor = open_regular(built_in.descriptor, built, O_NOFOLLOW, &problem);
    if (descriptor >= 0 && kind != built_file && !is_whole_wad(descriptor, kind, &problem)) {
        close(descriptor);
        fail(status_failure, "the built " + target + " " + problem + ": it is not put in place");
    }
    if (descriptor < 0) fail(status_failure, "the built " + target + " " + problem);
    struct stat built_status;
    if (fsync_retrying(descriptor) != 0 || fstat(descriptor, &built_status) != 0) {
        const int error = errno;
        close(descriptor);
        fail(status_failure, "cannot write the built " + target + " to the disk: " +
                                 std::strerror(error));
    }
    close(descriptor);
    stop_if_signalled();
    const std::string target_path =
        built_in.parent_path + (built_in.parent_path == "/" ? "" : "/") + target;
    // The rename goes between held descriptors, so it cannot put the file
    // anywhere else; but a private directory that was moved aside or
    // replaced means that someone works against the build: nothing is kept.
    const std::string moved = built_in.path + " was moved aside or replaced while the tool ran: "
                                              "the built " + target + " is not put in place";
    if (!still_in_place(built_in)) fail(status_failure, moved);
    if (renameat(built_in.descriptor, built.c_str(), built_in.parent, target.c_str()) != 0)
        fail(status_failure, "cannot put the built file in place as " + target_path + ": " +
                                 std::strerror(errno));
    // A swap between that look and the rename shows only after it: then the
    // file goes again, from its new name while that is still it.
    if (!still_in_place(built_in)) {
        struct stat named;
        if (fstatat(built_in.parent, target.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == built_status.st_dev && named.st_ino == built_status.st_ino)
            unlinkat(built_in.parent, target.c_str(), 0);
        fail(status_failure, moved);
    }
    // The new name, on the disk too: without this a power cut may leave the
    // directory as it was, or (on some file systems) the name with no data.
    // EINVAL: a file system that cannot sync a directory (it keeps names
    // with their data).
    if (fsync_retrying(built_in.parent) != 0 && errno != EINVAL)
        fail(status_failure, "cannot write the directory of " + target_path + " to the disk: " +
                                 std::strerror(errno));
}
