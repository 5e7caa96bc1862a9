// The installation lock: an advisory lock (flock) on the game directory
// itself, so that nothing is written for it. It is tied to a descriptor
// that no command inherits (O_CLOEXEC) and ends with the process, so it
// never outlives a launcher that was killed.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"

namespace {

int lock_fd = -1;

}  // namespace

bool host_lock_installation(bool wait) {
    if (lock_fd < 0) lock_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory we may not read, or a file system without locks: go on
    // without, as a launcher always did.
    if (lock_fd < 0) return true;
    const int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    int result;
    do {
        result = flock(lock_fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno == EWOULDBLOCK && !wait) return false;
    host_unlock_installation();
    return true;
}

void host_unlock_installation() {
    if (lock_fd < 0) return;
    close(lock_fd);
    lock_fd = -1;
}
