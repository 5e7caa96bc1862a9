// Where the exit line goes on a terminal that the game printed on: the
// rule that the POSIX terminal and the Windows console share.
#pragma once

// The exit line after a command that left the terminal's cursor at (ROW,
// COLUMN), from 1, on a terminal ROWS high (any height): 0 for the exit
// line's own place, row 24 (the last row of a shorter terminal), which covers nothing
// the command printed when the cursor stands above that row or at its
// start. Otherwise the first row under that output: the cursor's row when
// the cursor is at its start, else the next one, which is one past the
// terminal's last when the cursor is on that (screen_update's
// below_output_row).
int row_below_output(int row, int column, int rows);
