#include "platform/posix/write_fully.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool write_fully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            // A descriptor left non-blocking by whoever shared it with us
            // (the parent's terminal, a pipe): wait until it takes more
            // rather than drop the rest.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
