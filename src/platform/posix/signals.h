// Signals: ending as one does by default, handling one unless it was
// ignored, and ignoring one around a call.
#pragma once

#include <signal.h>

// Ends the process as this signal does by default: its handler is removed
// and the signal unblocked first. Safe in a signal handler.
void raise_with_default_action(int signal_number);

// Ends the process as the signal asks: by its default action, or, where
// that does not end it (pid 1 of a pid namespace, which the system spares
// its own default actions), with exit status 128 + the signal's number.
// Safe in a signal handler.
[[noreturn]] void end_as_the_signal_asks(int signal_number);

// Installs HANDLER for SIGNAL_NUMBER, keeping what was there in *PREVIOUS,
// whatever was there: for signals that are ignored by default (continuing,
// a resize, a child's change) and must still be heard.
void install_handler(int signal_number, void (*handler)(int), struct sigaction* previous);

// The same, except that a signal the program was started with ignored
// stays ignored.
void install_unless_ignored(int signal_number, void (*handler)(int), struct sigaction* previous);

// A signal ignored for a moment, and what it was before.
struct ignored_signal {
    int signal_number;
    struct sigaction previous;
};

// Ignores SIGNAL_NUMBER until restore_signal: around one call that must not
// be stopped (SIGTTOU) or killed (SIGPIPE) by it, so that no command started
// later inherits it ignored.
ignored_signal ignore_signal(int signal_number);
void restore_signal(const ignored_signal& ignored);
