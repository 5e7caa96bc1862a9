// One key from standard input. On a terminal the user's mode is changed
// only for the wait, and comes back on every way out of it.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/terminal.h"

namespace {

termios user_mode;
termios key_mode;
volatile sig_atomic_t in_key_mode = 0;

// The signals that end the program by default while it waits.
const int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous_ending[ending_signal_count];
struct sigaction previous_stop;

void give_terminal_back() {
    if (in_key_mode) tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
    terminal_reset_attributes();
}

void raise_with_default_action(int signal_number) {
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
}

void on_ending_signal(int signal_number) {
    give_terminal_back();
    raise_with_default_action(signal_number);
}

void install_stop_handler();

// Ctrl-Z: the shell gets the user's mode while we are stopped, and the wait
// goes on in key mode when we are continued.
void on_stop_signal(int signal_number) {
    int saved_errno = errno;
    give_terminal_back();
    raise_with_default_action(signal_number);
    install_stop_handler();
    if (in_key_mode) tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
    errno = saved_errno;
}

void install(int signal_number, void (*handler)(int), struct sigaction* previous) {
    sigaction(signal_number, nullptr, previous);
    // A signal the program was started with ignored stays ignored.
    if (previous->sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void install_stop_handler() {
    struct sigaction ignored;
    install(SIGTSTP, on_stop_signal, &ignored);
}

void install_handlers() {
    for (int i = 0; i < ending_signal_count; ++i)
        install(ending_signals[i], on_ending_signal, &previous_ending[i]);
    install(SIGTSTP, on_stop_signal, &previous_stop);
}

void remove_handlers() {
    for (int i = 0; i < ending_signal_count; ++i)
        sigaction(ending_signals[i], &previous_ending[i], nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
}

ssize_t read_retrying(unsigned char* buffer, size_t size) {
    ssize_t count;
    do {
        count = read(STDIN_FILENO, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

}  // namespace

int wait_for_key() {
    // One read takes one key: an escape sequence that arrives together is
    // consumed whole, so none of it is left for the user's shell.
    unsigned char key[64];
    ssize_t count;
    if (tcgetattr(STDIN_FILENO, &user_mode) == 0) {
        key_mode = user_mode;
        key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        install_handlers();
        // TCSANOW keeps what was typed before the wait.
        in_key_mode = tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0;
        count = read_retrying(key, sizeof key);
        if (in_key_mode) tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
        in_key_mode = 0;
        remove_handlers();
    } else {
        count = read_retrying(key, 1);
    }
    return count > 0 ? key[0] : -1;
}
