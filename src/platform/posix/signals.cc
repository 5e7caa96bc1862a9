/*
 * Sets signal actions for the whole process and keeps no state of its own: the action replaced
 * goes to the caller, who must hand it back to undo the change.
 */
#include "platform/posix/signals.h"

#include <signal.h>
#include <unistd.h>

void raise_with_default_action(int signal_number) {
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    // Inside its own handler a signal is normally blocked, and raise would only leave it pending.
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
}

void end_as_the_signal_asks(int signal_number) {
    raise_with_default_action(signal_number);
    // Reached only when raise returned: SIGTERM, 15, gives 143.
    _exit(128 + signal_number);
}

void install_handler(int signal_number, void (*handler)(int), struct sigaction* previous) {
    // Zeroed flags mean no SA_RESTART: a blocking call the handler interrupts can fail with EINTR.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, previous);
}

void install_unless_ignored(int signal_number, void (*handler)(int), struct sigaction* previous) {
    // Only asks, so PREVIOUS is filled even when nothing is installed; it must not be null.
    sigaction(signal_number, nullptr, previous);
    if (previous->sa_handler == SIG_IGN) return;
    install_handler(signal_number, handler, nullptr);
}

ignored_signal ignore_signal(int signal_number) {
    ignored_signal ignored{};
    ignored.signal_number = signal_number;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal_number, &ignore, &ignored.previous);
    return ignored;
}

void restore_signal(const ignored_signal& ignored) {
    sigaction(ignored.signal_number, &ignored.previous, nullptr);
}
