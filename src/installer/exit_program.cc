/*
 * Resets window and colours and updates the screen before the exit line goes out, then ends the
 * process.
 */
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/text_screen.h"

void exit_program() {
    set_text_window(1, 1, 25, 80);
    set_text_position(24, 10);
    set_text_color(color_light_grey);
    set_background_color(color_black);
    update_screen();
    host_write_standard_output(exit_line);
    host_end_process(0);
}
