#include "common/texts.h"
#include "installer/installer.h"
#include "screen/draw_box.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

void show_problem(const char* message) {
    set_text_window(1, 1, 25, 80);
    draw_box(20, 17, 60, 21, color_red, color_white);
    set_text_color(color_white + color_blinking);
    set_text_position(17, 32);
    write_text(problem_title);
    set_text_color(color_white);
    // The interior without its last column. The message is written as it
    // stands, not formatted again: a percent sign in it is plain text.
    set_text_window(18, 21, 20, 59);
    output_text(message);
    exit_program();
}
