// The installation lock: an advisory lock (flock) on a lock file of the game
// directory, made by the launcher that installs and removed by it once the
// installation is over, so that nothing of it is left after a successful
// one. A lock on the directory itself could be held for ever by anyone who
// may read the directory; the lock file has mode 0600 whatever the umask,
// so that another user cannot open it, let alone lock it, and the user's
// next run can, even after this one was killed.
//
// The name is looked at without following it. What stands there and is no
// plain file (a link, a directory, a FIFO, a device) no launcher made: it
// is never opened, and said at once. A plain file is opened without
// following links or blocking (it may have been swapped meanwhile) and
// locked without blocking. One that no running launcher holds, such as the
// file of a launcher that was killed, is so taken over at once; one that a
// running launcher holds is taken; one that this user cannot open (another
// user's) may be either, and is said as such. A caller that waits is given
// an answer every slice, looking again every few milliseconds meanwhile.
// Once locked, the file must still be the one of that name: a launcher that
// removed it after its installation leaves the waiters holding a file that
// no longer counts, and they start again with the name.
//
// The descriptor is never inherited by a command (O_CLOEXEC), so a tool
// that outlives a killed launcher holds nothing, and the lock ends with the
// process at the latest. The file is removed only by the user who owns it:
// root that took over another user's file leaves it to them.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>

#include "common/texts.h"
#include "platform/host.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

constexpr const char* lock_name = posix_lock_file;
constexpr mode_t lock_file_mode = 0600;  // its maker's alone
constexpr int pause_milliseconds = 20;
constexpr int pauses_per_slice = lock_wait_slice_milliseconds / pause_milliseconds;

int lock_fd = -1;
bool held = false;

enum lock_attempt {
    attempt_held,
    attempt_taken,       // by a running launcher: look again later
    attempt_unopenable,  // a plain file that this user cannot open
    attempt_not_a_file,
    attempt_replaced,    // the file was removed or replaced meanwhile: again at once
    attempt_unusable,    // no lock is possible here: go on without
};

bool is_the_named_file(int descriptor) {
    struct stat open_file, named;
    return fstat(descriptor, &open_file) == 0 && lstat(lock_name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

void forget_the_file() {
    close(lock_fd);
    lock_fd = -1;
    held = false;
}

lock_attempt open_the_file() {
    struct stat named;
    if (lstat(lock_name, &named) == 0 && !S_ISREG(named.st_mode)) return attempt_not_a_file;
    lock_fd = open(lock_name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   lock_file_mode);
    if (lock_fd >= 0) {
        struct stat status;
        if (fstat(lock_fd, &status) == 0 && S_ISREG(status.st_mode)) {
            // Its mode whatever the umask: one that left the user without
            // read permission would keep the user's own next run out once
            // this one were killed.
            if (status.st_uid == geteuid() && (status.st_mode & 07777) != lock_file_mode)
                fchmod(lock_fd, lock_file_mode);
            return attempt_held;
        }
        forget_the_file();
        return attempt_not_a_file;
    }
    const int error = errno;
    // With no such name, files cannot be made here at all: the installation
    // stops at that with a panel of its own.
    if (lstat(lock_name, &named) != 0) return attempt_unusable;
    if (!S_ISREG(named.st_mode)) return attempt_not_a_file;
    if (error == EACCES || error == EPERM) return attempt_unopenable;
    return attempt_unusable;
}

lock_attempt try_to_lock() {
    if (lock_fd < 0) {
        const lock_attempt opened = open_the_file();
        if (opened != attempt_held) return opened;
    }
    int result;
    do {
        result = flock(lock_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EWOULDBLOCK) {
        forget_the_file();
        return attempt_unusable;  // a file system without locks
    }
    if (is_the_named_file(lock_fd)) {
        held = result == 0;
        return held ? attempt_held : attempt_taken;
    }
    forget_the_file();
    return attempt_replaced;
}

void pause_briefly() {
    const timespec pause = {0, pause_milliseconds * 1000L * 1000L};
    nanosleep(&pause, nullptr);
}

// A signal that ends the program while it waits leaves the cursor below the
// box, with the terminal given back; one after which the screen may be
// gone (continued after Ctrl-Z, the shell's lines over the box; resized)
// has it drawn again at the next look. The handlers stay from the first
// answer that the lock is taken until the wait is over.
const int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction before_waiting[ending_signal_count];
const int losing_signals[] = {SIGCONT, SIGWINCH};
constexpr int losing_signal_count = sizeof losing_signals / sizeof losing_signals[0];
struct sigaction before_losing[losing_signal_count];
bool waiting = false;
volatile sig_atomic_t screen_lost = 0;

void on_ending_signal(int signal_number) {
    terminal_give_back_at_end();
    end_as_the_signal_asks(signal_number);
}

void on_losing_signal(int) { screen_lost = 1; }

void start_waiting() {
    if (waiting) return;
    waiting = true;
    for (int i = 0; i < ending_signal_count; ++i)
        install_unless_ignored(ending_signals[i], on_ending_signal, &before_waiting[i]);
    for (int i = 0; i < losing_signal_count; ++i)
        install_handler(losing_signals[i], on_losing_signal, &before_losing[i]);
}

void stop_waiting() {
    if (!waiting) return;
    waiting = false;
    for (int i = 0; i < ending_signal_count; ++i)
        sigaction(ending_signals[i], &before_waiting[i], nullptr);
    for (int i = 0; i < losing_signal_count; ++i)
        sigaction(losing_signals[i], &before_losing[i], nullptr);
}

void redraw_if_lost() {
    if (!screen_lost) return;
    screen_lost = 0;
    terminal_redraw();
}

}  // namespace

lock_outcome host_lock_installation(bool wait) {
    int pauses = 0, replaced = 0;
    for (;;) {
        const lock_attempt attempt = try_to_lock();
        // A file that went is looked for again at once, a few times: more
        // often, someone keeps replacing it, and that waits as a taken one.
        if (attempt == attempt_replaced && ++replaced <= 3) continue;
        if (attempt == attempt_held || attempt == attempt_unusable) {
            stop_waiting();
            return lock_held;
        }
        if (attempt == attempt_not_a_file) return lock_not_a_file;
        // From the first answer that the lock is not to be had, before the
        // caller says that it waits.
        start_waiting();
        if (!wait || pauses == pauses_per_slice)
            return attempt == attempt_unopenable ? lock_unopenable : lock_taken;
        pause_briefly();
        redraw_if_lost();
        ++pauses;
    }
}

// The file goes while it is still locked, so that a waiter never takes a
// file that a later launcher could no longer find by its name.
void host_unlock_installation() {
    stop_waiting();
    if (lock_fd < 0) return;
    struct stat status;
    if (held && is_the_named_file(lock_fd) && fstat(lock_fd, &status) == 0 &&
        status.st_uid == geteuid())
        unlink(lock_name);
    forget_the_file();
}

const char* host_lock_file() { return lock_name; }
