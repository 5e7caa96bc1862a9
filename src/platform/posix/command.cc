// Commands run as system(3) runs them: "/bin/sh -c LINE" in the current
// directory with the program's environment (the installed adapters' directory
// first on PATH, command_environment.h), waited for with SIGINT and
// SIGQUIT ignored and SIGCHLD blocked, so that a Ctrl-C reaches the command
// and not us. The shell is started with vfork and exec, which spares the
// copy of the process and the reset of every signal that system() costs.
//
// A hang-up (the terminal window closed) or a termination request that
// reaches the program meanwhile is passed on to the command; the program
// ends as it asks only after the command has ended and the caller's clean-up
// has run.

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/posix/command_environment.h"
#include "platform/posix/private_directories.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

const int passed_on[] = {SIGHUP, SIGTERM};
constexpr int passed_on_count = sizeof passed_on / sizeof passed_on[0];
struct sigaction before_passing_on[passed_on_count];
bool passing_on = false;

volatile sig_atomic_t command_pid = 0;    // 0 when no command runs
volatile sig_atomic_t ending_signal = 0;  // the first request to end, kept
volatile sig_atomic_t exec_error = 0;     // set by the child when exec fails
pid_t own_pid = 0;
bool leads_own_group = false;

// A launcher that leads its own process group (a job of the user's shell)
// sends the request to the whole group: the shell that runs the command
// line would die of it without passing it on to the tool or the game.
// Otherwise the group is somebody else's, and only the shell gets it.
void pass_on(int signal_number, siginfo_t* info, void*) {
    if (ending_signal == 0) ending_signal = signal_number;
    if (info != nullptr && info->si_code == SI_USER && info->si_pid == own_pid)
        return;  // our own, coming back from the group
    const pid_t command = static_cast<pid_t>(command_pid);
    if (command <= 0) return;
    int saved_errno = errno;
    kill(leads_own_group ? 0 : command, signal_number);
    errno = saved_errno;
}

// A signal the program was started with ignored stays ignored, and is not
// passed on: the command has it ignored too.
void start_passing_on() {
    if (passing_on) return;
    for (int i = 0; i < passed_on_count; ++i) {
        sigaction(passed_on[i], nullptr, &before_passing_on[i]);
        if (before_passing_on[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = pass_on;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(passed_on[i], &action, nullptr);
    }
    passing_on = true;
}

void stop_passing_on() {
    for (int i = 0; i < passed_on_count; ++i)
        sigaction(passed_on[i], &before_passing_on[i], nullptr);
    passing_on = false;
}

void add_passed_on(sigset_t* set) {
    for (int i = 0; i < passed_on_count; ++i) sigaddset(set, passed_on[i]);
}

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Waits until the command has ended, passing on what comes meanwhile, and
// reaps it only once nothing can be passed on any more: its number could
// belong to another process after that.
int wait_for(pid_t pid, const sigset_t& waiting_mask) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    sigset_t quiet = waiting_mask;
    add_passed_on(&quiet);
    sigprocmask(SIG_SETMASK, &quiet, nullptr);
    command_pid = 0;
    sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
    int wait_status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(pid, &wait_status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == pid ? status_of(wait_status) : -1;
}

}  // namespace

namespace {

int run_line(const char* command_line) {
    // A parent may have left SIGCHLD ignored: the command would then be
    // reaped by the system and its status lost.
    struct sigaction child_ended;
    sigaction(SIGCHLD, nullptr, &child_ended);
    if (child_ended.sa_handler == SIG_IGN) {
        child_ended.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &child_ended, nullptr);
    }
    own_pid = getpid();
    leads_own_group = getpgrp() == own_pid;

    struct sigaction ignore {}, user_interrupt, user_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &user_interrupt);
    sigaction(SIGQUIT, &ignore, &user_quit);
    sigset_t user_mask, waiting_mask, everything;
    sigemptyset(&waiting_mask);
    sigaddset(&waiting_mask, SIGCHLD);
    sigprocmask(SIG_BLOCK, &waiting_mask, &user_mask);
    sigprocmask(SIG_SETMASK, nullptr, &waiting_mask);
    start_passing_on();

    // The child shares our memory until it execs: no handler may run in it,
    // so every signal is blocked across the vfork. It gets the signals as
    // the program had them before this call, as system() gives them.
    const char* const arguments[] = {"sh", "-c", "--", command_line, nullptr};
    char* const* const environment = command_environment();  // built before the vfork
    sigfillset(&everything);
    sigprocmask(SIG_SETMASK, &everything, nullptr);
    exec_error = 0;
    const pid_t pid = vfork();
    if (pid == 0) {
        sigaction(SIGINT, &user_interrupt, nullptr);
        sigaction(SIGQUIT, &user_quit, nullptr);
        for (int i = 0; i < passed_on_count; ++i)
            sigaction(passed_on[i], &before_passing_on[i], nullptr);
        sigprocmask(SIG_SETMASK, &user_mask, nullptr);
        execve("/bin/sh", const_cast<char* const*>(arguments), environment);
        exec_error = errno != 0 ? errno : ENOEXEC;
        _exit(127);
    }
    if (pid < 0) exec_error = errno;
    if (pid > 0) {
        command_pid = pid;
        // One that came just before, while there was nobody to pass it to.
        if (ending_signal != 0) kill(leads_own_group ? 0 : pid, ending_signal);
    }
    sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);

    int status = -1;
    if (pid > 0) {
        status = wait_for(pid, waiting_mask);
        // The shell never ran: nothing was started.
        if (exec_error != 0) status = -1;
    }

    sigaction(SIGINT, &user_interrupt, nullptr);
    sigaction(SIGQUIT, &user_quit, nullptr);
    sigprocmask(SIG_SETMASK, &user_mask, nullptr);
    return status;
}

}  // namespace

// The interpreter carries out the line's "> NAME" itself here.
command_result host_run_command(const char* line, const char*, void (*clean_up)()) {
    remove_stale_private_directories(".");  // what an adapter killed outright left here
    const int status = run_line(line);
    if (ending_signal != 0) {
        if (clean_up != nullptr) clean_up();
        terminal_give_back();
        raise_with_default_action(ending_signal);
    }
    if (passing_on) stop_passing_on();
    if (status == -1) return command_result{command_not_started, -1, exec_error};
    return command_result{command_ran, status, 0};
}
