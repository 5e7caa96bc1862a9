// The free space of the current drive: functions 19h and 36h. DOS counts
// it in clusters; the product is taken 16 by 16 bits into an exact 32-bit
// count of sectors, then times the bytes per sector in 64 bits, so that no
// drive's count can overflow.

#include "platform/dos/dos_call.h"
#include "platform/dos/interrupts.h"
#include "platform/host.h"
#include "platform/dos_errors.h"

namespace {

constexpr unsigned short get_current_drive = 0x1900;
constexpr unsigned short get_free_space = 0x3600;
constexpr unsigned short invalid_drive = 0xFFFF;  // in the sectors per cluster
constexpr unsigned invalid_drive_code = 15;
constexpr unsigned failed_by_critical_error_code = 83;

}  // namespace

bool host_free_disk_space(long long* free_bytes, int* error_number) {
    // 19h counts A: as 0, 36h as 1.
    unsigned short drive = (dos_call(get_current_drive).ax & 0xFF) + 1;
    dos_registers space = dos_call(get_free_space, 0, 0, drive);
    const unsigned short sectors_per_cluster = space.ax;
    const unsigned short available_clusters = space.bx;
    const unsigned short bytes_per_sector = space.cx;
    if (sectors_per_cluster == invalid_drive) {
        // A drive not ready gives 0FFFFh too, once the critical error
        // handler has failed the call.
        *error_number = error_number_for_dos_code(
            critical_error_seen() ? failed_by_critical_error_code : invalid_drive_code);
        return false;
    }
    unsigned long sectors =
        static_cast<unsigned long>(available_clusters) * sectors_per_cluster;
    *free_bytes = static_cast<long long>(sectors) * bytes_per_sector;
    return true;
}
