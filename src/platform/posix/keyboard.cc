// One key from standard input. On a terminal the user's mode is changed
// only for the wait, and comes back on every way out of it; so do the file
// flags of standard input, which the wait needs blocking.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

termios user_mode;
termios key_mode;
volatile sig_atomic_t in_key_mode = 0;
// Standard input's file flags when they had O_NONBLOCK, which is cleared
// for the wait; -1 when nothing was changed. They belong to the open file,
// which the user's shell shares.
volatile sig_atomic_t user_flags = -1;

// The signals that end the program by default while it waits.
const int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous_ending[ending_signal_count];
struct sigaction previous_stop;

// Reads wait for a key whatever flags standard input came with.
void make_reads_block() {
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0) return;
    if (fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK) == 0) user_flags = flags;
}

void give_flags_back() {
    if (user_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, static_cast<int>(user_flags));
}

void give_terminal_back() {
    if (in_key_mode) tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
    give_flags_back();
    terminal_reset_attributes();
}

void on_ending_signal(int signal_number) {
    give_terminal_back();
    raise_with_default_action(signal_number);
}

void install_stop_handler();

// Ctrl-Z: the shell gets the user's mode and flags while we are stopped,
// and the wait goes on as before when we are continued.
void on_stop_signal(int signal_number) {
    int saved_errno = errno;
    give_terminal_back();
    raise_with_default_action(signal_number);
    install_stop_handler();
    if (user_flags >= 0)
        fcntl(STDIN_FILENO, F_SETFL, static_cast<int>(user_flags) & ~O_NONBLOCK);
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
    const bool terminal = tcgetattr(STDIN_FILENO, &user_mode) == 0;
    install_handlers();
    make_reads_block();
    if (terminal) {
        key_mode = user_mode;
        key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        // TCSANOW keeps what was typed before the wait.
        in_key_mode = tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0;
    }
    const ssize_t count = read_retrying(key, terminal ? sizeof key : 1);
    if (in_key_mode) tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
    in_key_mode = 0;
    give_flags_back();
    user_flags = -1;
    remove_handlers();
    return count > 0 ? key[0] : -1;
}
