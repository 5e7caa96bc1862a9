// The console that the screen is drawn on (terminal.cc), for the other
// parts of the Windows host.
#pragma once

// Puts the console's cursor on (row, column) of its window, from 1.
void console_place_cursor(int row, int column);

// Where the exit line began on the console: the row and column of the
// console's window, from 1, as the window stood when it was written (row
// 24, column 10, or under what the game printed). Its line end took the
// cursor to the start of the row under it. False when no exit line went to
// the console (standard output elsewhere, or not written yet).
bool console_exit_line_place(int* row, int* column);
