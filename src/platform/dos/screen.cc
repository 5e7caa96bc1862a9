// The text screen in video memory: the changed cells are written straight
// into the active page, character and attribute as they are (bit 7 blinks,
// as DOS shows it), and the cursor is put through the BIOS. An 80-column
// text mode, the screen and the cursor are left as they are at start.

#include "platform/dos/screen.h"

#include "platform/dos/far_memory.h"
#include "platform/dos/video_bios.h"
#include "platform/host.h"

namespace {

constexpr unsigned short bios_data = 0x0040;
constexpr unsigned short bios_columns = 0x4A;      // word
constexpr unsigned short bios_page_offset = 0x4E;  // word
constexpr unsigned short bios_last_row = 0x84;     // byte, EGA and later; 0 before
constexpr unsigned short colour_text_memory = 0xB800;
constexpr unsigned short monochrome_text_memory = 0xB000;
constexpr unsigned char monochrome_mode = 7;

int smaller(int a, int b) { return a < b ? a : b; }

// The screen's rows as the BIOS counts them; 25 where it keeps no count.
int screen_height() {
    int last_row = far_read_byte(bios_data, bios_last_row);
    return last_row == 0 ? 25 : last_row + 1;
}

}  // namespace

void choose_text_mode() {
    const video_state video = bios_video_state();
    const unsigned char mode = video.mode & 0x7F;  // bit 7: set without clearing
    const bool text_mode = mode == 2 || mode == 3 || mode == monochrome_mode;
    if (text_mode && video.columns == 80) return;
    unsigned long a = 0x0003;
    asm volatile("int $0x10" : "+a"(a) : : "ebx", "ecx", "edx", "memory", "cc");
}

void host_cursor_start(int* row, int* column) {
    int bios_row = 0, bios_column = 0;
    bios_get_cursor(bios_video_state().page, &bios_row, &bios_column);
    *row = bios_row + 1;
    *column = bios_column + 1;
}

// The DOS game leaves its own 25-row screen behind it: the exit line goes
// on row 24, column 10.
int host_row_below_command_output() { return 0; }

void host_update_terminal(const screen_update& update) {
    const video_state video = bios_video_state();
    const unsigned short memory =
        video.mode == monochrome_mode ? monochrome_text_memory : colour_text_memory;
    const int columns = far_read_word(bios_data, bios_columns);
    const unsigned short page_offset = far_read_word(bios_data, bios_page_offset);
    // Cells beyond a smaller screen are not drawn.
    const int rows = smaller(screen_height(), screen_rows);
    const int drawn_columns = smaller(columns, screen_columns);

    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < drawn_columns; ++column) {
            if (!update.changed[row][column]) continue;
            const screen_cell& cell = update.cells[row][column];
            if (!cell.known) continue;
            unsigned short offset =
                static_cast<unsigned short>(page_offset + (row * columns + column) * 2);
            far_write_word(memory, offset,
                           static_cast<unsigned short>(cell.attribute << 8 | cell.character));
        }
    }
    bios_set_cursor(video.page, smaller(update.cursor_row, rows) - 1,
                    smaller(update.cursor_column, columns) - 1);
}
