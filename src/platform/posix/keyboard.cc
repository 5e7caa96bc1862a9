// One key from standard input. On a terminal the user's mode is changed
// only for the wait, and comes back on every way out of it; so do the file
// flags of standard input, which the wait needs blocking. The mode is
// touched only while the terminal is ours: a wait in the background leaves
// the mode of the program in the foreground alone, reads (and so stops, or
// ends the wait where it may not read), and sets the key mode once it is
// in the foreground: continued there, or brought there by a shell's "fg"
// with no SIGCONT, which it looks for every few milliseconds. A screen lost
// meanwhile (stopped and continued, the terminal resized, the foreground
// come back) is drawn again.

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

termios user_mode;
termios key_mode;
volatile sig_atomic_t key_mode_wanted = 0;  // standard input is a terminal
volatile sig_atomic_t have_user_mode = 0;   // taken while the terminal was ours
volatile sig_atomic_t in_key_mode = 0;      // the terminal is in key mode, set by us
volatile sig_atomic_t in_background = 0;    // the key mode waits for the foreground
// Standard input's file flags when they had O_NONBLOCK, which is cleared
// for the wait; -1 when nothing was changed. They belong to the open file,
// which the user's shell shares.
volatile sig_atomic_t user_flags = -1;
volatile sig_atomic_t screen_lost = 0;

// The signals that end the program by default while it waits.
const int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous_ending[ending_signal_count];
struct sigaction previous_stop;
// After which the screen may be gone: continued after a stop, resized.
const int losing_signals[] = {SIGCONT, SIGWINCH};
constexpr int losing_signal_count = sizeof losing_signals / sizeof losing_signals[0];
struct sigaction previous_losing[losing_signal_count];

// Reads wait for a key whatever flags standard input came with.
void make_reads_block() {
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0) return;
    if (fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK) == 0 && user_flags < 0)
        user_flags = flags;
}

void give_flags_back() {
    if (user_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, static_cast<int>(user_flags));
}

void give_terminal_back() {
    if (in_key_mode && terminal_mode_is_ours(STDIN_FILENO))
        tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
    give_flags_back();
    terminal_reset_attributes();
}

// Sets the key mode where the terminal is ours now, first taking the user's
// mode if it was not known yet. TCSANOW keeps what was typed before.
void take_key_mode() {
    in_background = key_mode_wanted && !terminal_mode_is_ours(STDIN_FILENO);
    if (!key_mode_wanted || in_background) {
        in_key_mode = 0;
        return;
    }
    if (!have_user_mode) {
        if (tcgetattr(STDIN_FILENO, &user_mode) != 0) return;
        key_mode = user_mode;
        key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        have_user_mode = 1;
    }
    in_key_mode = tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0;
}

// The cursor goes below the box first, so that the prompt lands there.
void on_ending_signal(int signal_number) {
    terminal_give_back_at_end();
    give_terminal_back();
    end_as_the_signal_asks(signal_number);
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
    take_key_mode();
    errno = saved_errno;
}

// The drawing itself is done by the wait, outside the handler.
void on_losing_signal(int) { screen_lost = 1; }

void install_stop_handler() {
    struct sigaction ignored;
    install_unless_ignored(SIGTSTP, on_stop_signal, &ignored);
}

void install_handlers() {
    for (int i = 0; i < ending_signal_count; ++i)
        install_unless_ignored(ending_signals[i], on_ending_signal, &previous_ending[i]);
    install_unless_ignored(SIGTSTP, on_stop_signal, &previous_stop);
    for (int i = 0; i < losing_signal_count; ++i)
        install_handler(losing_signals[i], on_losing_signal, &previous_losing[i]);
}

void remove_handlers() {
    for (int i = 0; i < ending_signal_count; ++i)
        sigaction(ending_signals[i], &previous_ending[i], nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
    for (int i = 0; i < losing_signal_count; ++i)
        sigaction(losing_signals[i], &previous_losing[i], nullptr);
}

// Draws the screen again, and puts back what a shell may have changed while
// we were stopped: the key mode, blocking reads.
void recover_screen() {
    screen_lost = 0;
    take_key_mode();
    make_reads_block();
    terminal_redraw();
}

// Waits in pselect with the screen-losing signals let through only there,
// so that none comes between the look at screen_lost and the wait.
ssize_t read_key(unsigned char* buffer, size_t size, const sigset_t& waiting_mask) {
    for (;;) {
        if (screen_lost) recover_screen();
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(STDIN_FILENO, &readable);
        const timespec slice = {0, 50 * 1000 * 1000};
        const int ready = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr,
                                  in_background ? &slice : nullptr, &waiting_mask);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (terminal_mode_is_ours(STDIN_FILENO)) screen_lost = 1;
            continue;
        }
        // Otherwise ready, or standard input closed or unusable: the read
        // says so.
        ssize_t count = read(STDIN_FILENO, buffer, size);
        // EAGAIN: another reader of the terminal took what was there.
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return count;
    }
}

}  // namespace

int host_wait_for_key() {
    // One read takes one key: an escape sequence that arrives together is
    // consumed whole, so none of it is left for the user's shell.
    unsigned char key[64];
    termios mode;
    const bool terminal = tcgetattr(STDIN_FILENO, &mode) == 0;
    sigset_t losing, waiting_mask, before;
    sigemptyset(&losing);
    for (int signal_number : losing_signals) sigaddset(&losing, signal_number);
    sigprocmask(SIG_BLOCK, &losing, &before);
    waiting_mask = before;
    for (int signal_number : losing_signals) sigdelset(&waiting_mask, signal_number);
    screen_lost = 0;
    install_handlers();
    make_reads_block();
    key_mode_wanted = terminal;
    have_user_mode = 0;
    take_key_mode();
    const ssize_t count = read_key(key, terminal ? sizeof key : 1, waiting_mask);
    if (in_key_mode && terminal_mode_is_ours(STDIN_FILENO))
        tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
    in_key_mode = 0;
    key_mode_wanted = 0;
    in_background = 0;
    give_flags_back();
    user_flags = -1;
    remove_handlers();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return count > 0 ? key[0] : host_no_key;
}
