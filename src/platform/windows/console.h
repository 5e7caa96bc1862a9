// The console that the screen is drawn on (terminal.cc), its keys
// (keyboard.cc) and where the exit line went on it (process.cc), for the
// other parts of the Windows host.
#pragma once

#include <windows.h>

// Puts the console's cursor on (row, column) of its window, from 1.
void console_place_cursor(int row, int column);

// Draws again every cell the program has drawn, as of the last hand-over,
// with the cursor in its place: for a console that another program wrote on
// (cmd's "^C" when Ctrl-C broke a command off).
void console_redraw();

// Where the exit line began on the console: the row and column of the
// console's window, from 1, as the window stood when it was written (row
// 24, column 10, or under what the game printed). Its line end took the
// cursor to the start of the row under it. False when no exit line went to
// the console (standard output elsewhere, or not written yet).
bool console_exit_line_place(int* row, int* column);

// Waits on the console input INPUT for one key that host_wait_for_key
// would take, Ctrl-C among them, and gives the console's mode back.
void console_wait_for_any_key(HANDLE input);
