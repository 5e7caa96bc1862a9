// The text-screen layer: a text window on the 80x25 colour text screen, a
// text position inside it, the current colours, and text output that wraps
// and scrolls inside the window. The screen's cells, which of them changed
// since the last hand-over and the lines written since live here alone: the
// hosts keep no copy of them.
#pragma once

#include "platform/host.h"

// Puts the layer in its starting state: the whole screen as the window, the
// text position where the host says the cursor stands, light grey on black,
// and every cell unknown (what the terminal shows stays there until the
// program writes over it).
void start_text_screen();

// The window in screen coordinates from 1, inclusive. A reversed pair is
// swapped, each value is clamped into the screen, and the text position
// goes to the window's top-left cell.
void set_text_window(int top, int left, int bottom, int right);

// Row and column inside the window, from 1; clamped into the window.
void set_text_position(int row, int column);

// The sixteen colours of the DOS text screen; a text colour plus
// color_blinking blinks.
enum dos_color {
    color_black = 0,
    color_blue = 1,
    color_green = 2,
    color_cyan = 3,
    color_red = 4,
    color_magenta = 5,
    color_brown = 6,
    color_light_grey = 7,
    color_dark_grey = 8,
    color_light_blue = 9,
    color_light_green = 10,
    color_light_cyan = 11,
    color_light_red = 12,
    color_light_magenta = 13,
    color_yellow = 14,
    color_white = 15,
};
constexpr int color_blinking = 16;

// 0-15 plain; 16-31 the colour less 16, blinking; any other value gives 15.
void set_text_color(int color);

// 0-7; any other value is cut to its low three bits.
void set_background_color(long color);

// Writes a zero-terminated byte string at the text position: "\n" goes to
// the next row, "\r" to the row's first column, every other byte into a cell.
void output_text(const char* text);

// Hands the host the cells changed since the last hand-over, with the cursor
// on the text position, and the lines written since, before the terminal is
// handed to somebody else.
void update_screen();

// The same, but for TERMINAL_ROW not 0 with the cursor at the text
// position's column of the terminal's row TERMINAL_ROW, under what a command
// printed there (see screen_update::below_output_row), rather than on the
// text position.
void update_screen_below_output(int terminal_row);
