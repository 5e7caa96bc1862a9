#include <sys/statvfs.h>

#include <cerrno>

#include "platform/host.h"

// The space free to this user on the file system of the current directory.
bool host_free_disk_space(long long* free_bytes, int* error_number) {
    struct statvfs info;
    if (statvfs(".", &info) != 0) {
        *error_number = errno;
        return false;
    }
    *free_bytes = static_cast<long long>(info.f_bavail) *
                  static_cast<long long>(info.f_frsize);
    return true;
}
