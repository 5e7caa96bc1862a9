#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/text_screen.h"

namespace {

constexpr int exit_line_row = 24;
constexpr int exit_line_column = 10;

// With the cursor on row 24, column 10, or (BELOW_OUTPUT_ROW not 0) under
// what the game printed.
[[noreturn]] void exit_with_cursor(int below_output_row) {
    set_text_window(1, 1, 25, 80);
    set_text_position(exit_line_row, exit_line_column);
    set_text_color(color_light_grey);
    set_background_color(color_black);
    update_screen_below_output(below_output_row);
    host_write_standard_output(exit_line);
    host_end_process(0);
}

}  // namespace

void exit_program() { exit_with_cursor(0); }

void exit_program_after_game() { exit_with_cursor(host_row_below_command_output()); }
