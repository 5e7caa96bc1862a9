/*
 * Fills a buffer from a descriptor with pread, which leaves the descriptor's own file position
 * alone.
 */
#include "platform/posix/read_at.h"

#include <unistd.h>

#include <cerrno>

bool read_descriptor_at(void* file, unsigned long long offset, unsigned char* buffer,
                        unsigned size) {
    const int descriptor = *static_cast<int*>(file);
    while (size > 0) {
        const ssize_t got = pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early; the bytes already read stay in the buffer.
        if (got <= 0) return false;
        buffer += got;
        size -= static_cast<unsigned>(got);
        offset += static_cast<unsigned long long>(got);
    }
    return true;
}
