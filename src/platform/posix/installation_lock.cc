// The installation lock: an advisory lock (flock) on a lock file of the game
// directory, made by the launcher that installs and removed by it once the
// installation is over, so that nothing of it is left after a successful
// one. A lock on the directory itself could be held for ever by anyone who
// may read the directory; the lock file is made with mode 0600, so that
// another user cannot open it, let alone lock it.
//
// It is opened without following links and locked without blocking; a file
// of that name that is not a plain file, that another user made, or that
// another launcher holds is waited for by looking again every few
// milliseconds (the box says so meanwhile). Once locked, the file must still
// be the one of that name: a launcher that removed it after its installation
// leaves the waiters holding a file that no longer counts, and they start
// again with the name. The descriptor is never inherited by a command
// (O_CLOEXEC), and the lock ends with the process at the latest.
//
// What remains: a user who may write the game directory can make a file of
// that name and so make the others wait (they could remove every file there
// anyway), and the file of a launcher that was killed is left until the
// next installation there; the lock file of another user's killed launcher
// makes the others wait until it is removed.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

constexpr char lock_name[] = ".balemire-installing";
int lock_fd = -1;

enum lock_attempt {
    lock_held,
    lock_taken,      // by someone else: look again later
    lock_replaced,   // the file was removed or replaced meanwhile: again at once
    lock_unusable,   // no lock is possible here: go on without
};

bool is_the_named_file(int descriptor) {
    struct stat held, named;
    return fstat(descriptor, &held) == 0 && lstat(lock_name, &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void forget_the_file() {
    close(lock_fd);
    lock_fd = -1;
}

lock_attempt open_the_file() {
    lock_fd = open(lock_name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0600);
    if (lock_fd >= 0) {
        struct stat status;
        if (fstat(lock_fd, &status) == 0 && S_ISREG(status.st_mode)) return lock_held;
        forget_the_file();
        return lock_taken;
    }
    // A name that is there but cannot be opened is another's. With no such
    // name, files cannot be made here at all: the installation stops at
    // that with a panel of its own.
    struct stat status;
    if ((errno == EACCES || errno == ELOOP || errno == EPERM) && lstat(lock_name, &status) == 0)
        return lock_taken;
    return lock_unusable;
}

lock_attempt try_to_lock() {
    if (lock_fd < 0) {
        const lock_attempt opened = open_the_file();
        if (opened != lock_held) return opened;
    }
    int result;
    do {
        result = flock(lock_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EWOULDBLOCK) {
        forget_the_file();
        return lock_unusable;  // a file system without locks
    }
    if (is_the_named_file(lock_fd)) return result == 0 ? lock_held : lock_taken;
    forget_the_file();
    return lock_replaced;
}

void pause_briefly() {
    const timespec slice = {0, 20 * 1000 * 1000};
    nanosleep(&slice, nullptr);
}

// A signal that ends the program while it waits leaves the cursor below the
// box, with the terminal given back.
const int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction before_waiting[ending_signal_count];

void on_ending_signal(int signal_number) {
    terminal_give_back_at_end();
    end_as_the_signal_asks(signal_number);
}

void end_at_a_signal(bool on) {
    for (int i = 0; i < ending_signal_count; ++i) {
        if (on)
            install_unless_ignored(ending_signals[i], on_ending_signal, &before_waiting[i]);
        else
            sigaction(ending_signals[i], &before_waiting[i], nullptr);
    }
}

}  // namespace

bool host_lock_installation(bool wait) {
    bool waiting = false;
    for (;;) {
        const lock_attempt attempt = try_to_lock();
        if (attempt == lock_held || attempt == lock_unusable) break;
        if (attempt == lock_replaced) continue;
        if (!wait) return false;
        if (!waiting) end_at_a_signal(waiting = true);
        pause_briefly();
    }
    if (waiting) end_at_a_signal(false);
    return true;
}

// The file goes while it is still locked, so that a waiter never takes a
// file that a later launcher could no longer find by its name.
void host_unlock_installation() {
    if (lock_fd < 0) return;
    struct stat status;
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0 && is_the_named_file(lock_fd) &&
        fstat(lock_fd, &status) == 0 && status.st_uid == geteuid())
        unlink(lock_name);
    forget_the_file();
}
