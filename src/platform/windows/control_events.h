// The program's console control handler: what Ctrl-C, Ctrl-Break and a
// console that is closed do at the key wait and while a command runs.
#pragma once

#include <windows.h>

// The key wait has put INPUT into another mode; USER_MODE is the one to
// give back. An event now gives it back, puts the cursor below the box and
// ends the program.
void control_events_at_key_wait(HANDLE input, DWORD user_mode);
// A Ctrl-C that the key wait read: as an event at the key wait.
[[noreturn]] void control_events_end_at_key_wait();
// The key wait is over and has given the mode back itself.
void control_events_key_wait_over();

// A command runs: Ctrl-C and Ctrl-Break are the command's, and the program
// goes on after it; a console that is closed (or a logoff, a shutdown)
// ends the program once the command has ended.
void control_events_command_starts();
// Whether a Ctrl-C or a Ctrl-Break came since the command started.
bool control_events_command_broken_off();
// The command has ended; until the next key wait or command, a Ctrl-C or a
// Ctrl-Break is taken to be the command's. Returns the event that asks the
// program to end
// (CTRL_CLOSE_EVENT and the like), or 0 when none came.
DWORD control_events_command_ended();
