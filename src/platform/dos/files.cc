// Names in the current directory through interrupt 21h function 43h:
// DOS matches names without regard to case itself.

#include "platform/dos/dos_call.h"
#include "platform/host.h"
#include "platform/dos_errors.h"

namespace {

constexpr unsigned short get_attributes = 0x4300;
constexpr unsigned short delete_file = 0x4100;
constexpr unsigned short volume_label = 0x08;
constexpr unsigned short directory = 0x10;

}  // namespace

int host_file_exists(const char* name, int* error_number) {
    // Any entry counts, a directory too; the attributes are not examined.
    dos_registers result = dos_call(get_attributes, 0, 0, near_offset(name));
    if (!result.carry) return 1;
    *error_number = error_number_for_dos_code(result.ax);
    return 0;
}

int host_remove_file(const char* name) {
    dos_registers entry = dos_call(get_attributes, 0, 0, near_offset(name));
    if (entry.carry) return 0;
    // A directory of that name is the user's, not what a failed tool left.
    if (entry.cx & (directory | volume_label)) return 0;
    return dos_call(delete_file, 0, 0, near_offset(name)).carry ? 0 : 1;
}

int host_plain_file_or_absent(const char* name) {
    // DOS has no links: only a directory (or a volume label) of that name is
    // in the way of the command interpreter's "> NAME".
    dos_registers entry = dos_call(get_attributes, 0, 0, near_offset(name));
    if (entry.carry) return 1;
    return entry.cx & (directory | volume_label) ? 0 : 1;
}
