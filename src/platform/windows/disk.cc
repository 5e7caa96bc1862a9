#include <windows.h>

#include "platform/dos_errors.h"
#include "platform/host.h"

// The space free to this user (quotas count) on the drive of the current
// directory. A failure is reported through the same table as for files.
bool host_free_disk_space(long long* free_bytes, int* error_number) {
    ULARGE_INTEGER available, total, free_on_drive;
    if (!GetDiskFreeSpaceExA(nullptr, &available, &total, &free_on_drive)) {
        *error_number = error_number_for_dos_code(GetLastError());
        return false;
    }
    *free_bytes = static_cast<long long>(available.QuadPart);
    return true;
}
