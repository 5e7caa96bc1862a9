// Signals that end the program.
#pragma once

// Ends the process as this signal does by default: its handler is removed
// and the signal unblocked first. Safe in a signal handler.
void raise_with_default_action(int signal_number);
