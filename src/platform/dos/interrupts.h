// The launcher's handlers of Ctrl-C and Ctrl-Break (interrupt 23h) and of
// critical errors (interrupt 24h). They are the launcher's for its whole
// run, except while a command runs: the command gets the handlers that the
// launcher was started with, as DOS gives them. When the program ends, DOS
// sets both vectors back from the program segment prefix.
#pragma once

// Puts the launcher's handlers in place (the critical error handler on DOS
// 3.1 and later, where a call can be made to fail).
void take_interrupts();
// Gives the vectors back as they were at the start, for a command.
void give_interrupts_back();

// Set by the key wait while it waits: a Ctrl-C that DOS notices then ends
// the program (the cursor put at the start of the exit line's row, DOS
// told to end the program as broken off); at any other moment the break
// is not acted on, so that nothing is left half done.
extern "C" volatile unsigned char break_ends_program;

// Whether DOS has failed a call for a critical error since the start.
bool critical_error_seen();

// Ends the program as DOS ends a program broken off by Ctrl-C, for a break
// that the launcher itself read: the cursor at the start of the exit
// line's row, no exit line, exit code 0 (what DOS's own break handling
// leaves for ERRORLEVEL).
[[noreturn]] void end_by_break();
