// Standard output through function 40h, with the CR LF line end that the
// DOS C run-time's text mode wrote, and the end through function 4Ch.
// Where standard output is not the screen, the cursor goes where the
// screen would have taken it at each line end, the start of the next row
// (of the last row at the bottom), so that the next prompt overwrites
// nothing.

#include "platform/dos/dos_call.h"
#include "platform/dos/video_bios.h"
#include "platform/host.h"

namespace {

constexpr unsigned short write_handle = 0x4000;
constexpr unsigned short standard_output = 1;
constexpr unsigned short end_process = 0x4C00;
constexpr unsigned short device_information = 0x4400;

bool is_screen(unsigned short handle) {
    dos_registers info = dos_call(device_information, handle);
    // A character device that is the console's output.
    return !info.carry && (info.dx & 0x82) == 0x82;
}

void cursor_to_next_row() {
    const unsigned char page = bios_video_state().page;
    int row = 0, column = 0;
    bios_get_cursor(page, &row, &column);
    if (row < screen_rows - 1) ++row;
    bios_set_cursor(page, row, 0);
}

// False when DOS wrote less than asked (a full disk) or failed.
bool write_piece(const char* text, unsigned short size) {
    if (size == 0) return true;
    dos_registers result = dos_call(write_handle, standard_output, size, near_offset(text));
    return !result.carry && result.ax == size;
}

}  // namespace

void host_write_standard_output(const char* text) {
    static const char line_end[] = "\r\n";
    if (!is_screen(standard_output))
        for (const char* at = text; *at != '\0'; ++at)
            if (*at == '\n') cursor_to_next_row();
    const char* piece = text;
    for (const char* at = text;; ++at) {
        if (*at != '\n' && *at != '\0') continue;
        if (!write_piece(piece, static_cast<unsigned short>(at - piece))) return;
        if (*at == '\0') return;
        if (!write_piece(line_end, 2)) return;
        piece = at + 1;
    }
}

void host_end_process(int exit_code) {
    dos_call(static_cast<unsigned short>(end_process | (exit_code & 0xFF)));
    for (;;) {
    }
}
