// What the POSIX host's other parts need of its terminal.
#pragma once

// Whether the program may set this terminal's mode now: its process group
// is the terminal's foreground group, or the terminal is not its
// controlling one. From the background a change would land under the
// program in the foreground. Safe in a signal handler.
bool terminal_mode_is_ours(int descriptor);

// Sets the terminal's attributes back to the user's defaults. Safe in a
// signal handler.
void terminal_reset_attributes();

// Gives the terminal back as the user had it when the program started: the
// user's mode, the attributes reset. For the ends that a signal asks for.
void terminal_give_back();

// The same for an end that a signal asks for, with the cursor first put on
// (ended_cursor_row, ended_cursor_column), within the terminal, so that the
// next prompt lands below the box. Safe in a signal handler.
void terminal_give_back_at_end();

// The user's mode alone, which costs no byte on the terminal.
void terminal_give_back_mode();

// After a command whose output went to the terminal: the user's mode and
// attributes back, and the terminal asked where that output left the
// cursor, for host_row_below_command_output, in the same write as the
// reset. Where the exit line does not share the terminal with that output,
// the reset alone.
void terminal_after_command_output();

// After a command whose output went elsewhere but which had the terminal
// (the terminal's echo of keys typed meanwhile, a resize only it heard
// of): the next hand-over sends every known cell, not the changed ones.
void terminal_screen_lost();

// Draws again every cell the program has drawn, as of the last hand-over,
// clipped to the terminal's size now, with the cursor in its place: for a
// screen that was lost (the program stopped and continued, the terminal
// resized). Leaves the terminal's mode as it is.
void terminal_redraw();
