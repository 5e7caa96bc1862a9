// Names in the current directory through interrupt 21h: DOS matches names
// without regard to case itself.

#include "platform/dos/dos_call.h"
#include "platform/dos_errors.h"
#include "platform/host.h"
#include "wad/wad_check.h"

namespace {

constexpr unsigned short get_attributes = 0x4300;
constexpr unsigned short delete_file = 0x4100;
constexpr unsigned short create_unique_file = 0x5A00;
constexpr unsigned short open_for_reading = 0x3D00;
constexpr unsigned short close_file = 0x3E00;
constexpr unsigned short read_file = 0x3F00;
constexpr unsigned short seek_from_start = 0x4200;
constexpr unsigned short seek_from_end = 0x4202;
constexpr unsigned short volume_label = 0x08;
constexpr unsigned short directory = 0x10;

// Moves the file's position; true when DOS took it. *position is the new
// position counted from the start.
bool seek(unsigned short handle, unsigned short how, unsigned long offset,
          unsigned long* position) {
    dos_registers result = dos_call(how, handle, static_cast<unsigned short>(offset >> 16),
                                    static_cast<unsigned short>(offset));
    *position = static_cast<unsigned long>(result.dx) << 16 | result.ax;
    return !result.carry;
}

bool read_at(void* file, unsigned long long offset, unsigned char* buffer, unsigned size) {
    const unsigned short handle = *static_cast<unsigned short*>(file);
    unsigned long position = 0;
    if (offset > 0xFFFFFFFFULL || !seek(handle, seek_from_start, static_cast<unsigned long>(offset), &position))
        return false;
    while (size > 0) {
        dos_registers result = dos_call(read_file, handle, static_cast<unsigned short>(size),
                                        near_offset(buffer));
        if (result.carry || result.ax == 0) return false;
        buffer += result.ax;
        size -= result.ax;
    }
    return true;
}

}  // namespace

file_lookup host_find_file(const char* name, int* error_number) {
    // Any entry counts, a directory too; the attributes are not examined.
    dos_registers result = dos_call(get_attributes, 0, 0, near_offset(name));
    if (!result.carry) return file_found;
    const int error = error_number_for_dos_code(result.ax);
    if (error == 2) return file_absent;
    *error_number = error;
    return file_failed;
}

wad_state host_check_wad(const char* name) {
    dos_registers entry = dos_call(get_attributes, 0, 0, near_offset(name));
    if (entry.carry) return wad_absent;
    if (entry.cx & (directory | volume_label)) return wad_not_whole;
    dos_registers opened = dos_call(open_for_reading, 0, 0, near_offset(name));
    if (opened.carry) return wad_not_whole;
    unsigned short handle = opened.ax;
    unsigned long size = 0;
    wad_verdict verdict = wad_verdict_not_whole;
    // The directory is read 32 entries at a time, a directory of 1,500
    // lumps in under fifty reads. On the stack, not in .bss, which the
    // memory kept while the game runs would carry: the check runs where
    // the stack is shallow, far from its deepest point (the EXEC).
    unsigned char directory_piece[512];
    if (seek(handle, seek_from_end, 0, &size))
        verdict = check_built_wad(size, read_at, &handle, directory_piece, sizeof directory_piece);
    dos_call(close_file, handle);
    return verdict == wad_verdict_whole ? wad_whole : wad_not_whole;
}

file_removal host_remove_file(const char* name, int* error_number) {
    dos_registers entry = dos_call(get_attributes, 0, 0, near_offset(name));
    if (entry.carry) return nothing_to_remove;
    // A directory of that name is the user's, not what a failed tool left.
    if (entry.cx & (directory | volume_label)) return nothing_to_remove;
    dos_registers removed = dos_call(delete_file, 0, 0, near_offset(name));
    if (!removed.carry) return file_removed;
    *error_number = error_number_for_dos_code(removed.ax);
    return removal_failed;
}

bool host_plain_file_or_absent(const char* name) {
    // DOS has no links: only a directory (or a volume label) of that name is
    // in the way of the command interpreter's "> NAME".
    dos_registers entry = dos_call(get_attributes, 0, 0, near_offset(name));
    if (entry.carry) return true;
    return (entry.cx & (directory | volume_label)) == 0;
}

// DOS has no access rights to ask about; a write-protected or read-only
// drive shows itself only when something is written. So a file of the
// launcher's own is made there with a name DOS chooses (function 5Ah) and
// removed at once.
bool host_directory_writable(int* error_number) {
    // The directory, and room for the name DOS appends to it.
    static char probe[3 + 13];
    probe[0] = '.';
    probe[1] = '\\';
    dos_registers made = dos_call(create_unique_file, 0, 0, near_offset(probe));
    if (made.carry) {
        *error_number = error_number_for_dos_code(made.ax);
        return false;
    }
    dos_call(close_file, made.ax);
    dos_call(delete_file, 0, 0, near_offset(probe));
    return true;
}
