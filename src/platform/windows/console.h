// The console that the screen is drawn on (terminal.cc), for the other
// parts of the Windows host.
#pragma once

// Puts the console's cursor on (row, column) of its window, from 1.
void console_place_cursor(int row, int column);
