/*
 * Draws the top edge, then each row's sides and filling, and last the bottom edge over the lowest
 * row.
 */
#include "screen/draw_box.h"

#include "common/texts.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

void write_pieces(const char* piece, int count) {
    for (int i = 0; i < count; ++i) write_text(piece);
}

}  // namespace

int draw_box(int left, int top, int right, int bottom, int background_color,
             int text_color) {
    // From left 1 to right 10 this is 9 pieces, in columns 2 to 10 between the corners.
    const int width = right - left;

    set_text_position(top, left);
    set_background_color(background_color);
    set_text_color(text_color);

    write_text(frame_top_left);
    write_pieces(frame_horizontal, width);
    write_text(frame_top_right);

    // Stays at top when bottom is not below it: the bottom edge then covers the top one.
    int last_row = top;
    for (int row = top + 1; row <= bottom; ++row) {
        set_text_position(row, left);
        write_text(frame_vertical);
        write_pieces(frame_interior, width);
        set_text_position(row, right + 1);
        write_text(frame_vertical);
        last_row = row;
    }

    set_text_position(last_row, left);
    write_text(frame_bottom_left);
    write_pieces(frame_horizontal, width);
    write_text(frame_bottom_right);
    return 1;
}
