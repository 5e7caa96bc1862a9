// What the POSIX host's other parts need of its terminal.
#pragma once

// Sets the terminal's attributes back to the user's defaults. Safe in a
// signal handler.
void terminal_reset_attributes();
