/*
 * Fills the whole buffer from the given offset, repeating short reads; false if the file ends
 * first.
 */
#include "platform/windows/read_at.h"

#include <windows.h>

bool read_handle_at(void* file, unsigned long long offset, unsigned char* buffer,
                    unsigned size) {
    HANDLE handle = *static_cast<HANDLE*>(file);
    while (size > 0) {
        OVERLAPPED at{};
        // Split in 32-bit halves: 0x100000002 gives 2 here, 1 above.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle, buffer, size, &got, &at) || got == 0) return false;
        buffer += got;
        size -= got;
        offset += got;
    }
    return true;
}
