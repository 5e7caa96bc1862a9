// The console that the screen is drawn on (terminal.cc) and its keys
// (keyboard.cc), for the other parts of the Windows host.
#pragma once

#include <windows.h>

// Puts the console's cursor on (row, column) of its window, from 1.
void console_place_cursor(int row, int column);

// Waits on the console input INPUT for one key that host_wait_for_key
// would take, Ctrl-C among them, and gives the console's mode back.
void console_wait_for_any_key(HANDLE input);
