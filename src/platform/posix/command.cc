// Commands run as a job of their own: "/bin/sh -c LINE" in the current
// directory with the program's environment (the installed adapters'
// directory first on PATH, command_environment.h), started with posix_spawn
// (or by fork and exec, where posix_spawn cannot give the terminal away) in
// a process group of its own and waited for as system(3) waits, with
// SIGCHLD blocked.
//
// When the program has a controlling terminal and is in its foreground, the
// command's group becomes the terminal's foreground group while it runs, as
// a shell with job control does: Ctrl-C and Ctrl-\ reach the command and not
// us, and a program started in the background never takes the terminal.
// SIGINT and SIGQUIT sent to us by another process are passed on to the
// command's group. Ctrl-Z stops the command; we then take the terminal back
// and stop ourselves, and when continued in the foreground give the terminal
// and its own mode to the command again and continue it, as sudo does.
// Whenever the command lacks the terminal that we hold (we were continued in
// the background, or alone were stopped, or started there), we look every
// few milliseconds whether we are in the foreground again: a shell's "fg" of
// a job that runs sends no SIGCONT. Then the command gets the terminal.
//
// A command whose output goes to a file (the sprite tool's NULL) leaves the
// screen as it found it: what the terminal echoed of keys typed while it ran
// is drawn over again at the next hand-over. After a command whose output
// went to the terminal (the game) the terminal is asked where that output
// left the cursor, in the same write as the colours' reset.
//
// Once the shell has ended, what is left of its group (a program whose
// parent was killed, one left in the background) is ended and reaped before
// anything is cleaned up, so that nothing of a command goes on writing after
// it; we are its orphans' reaper meanwhile, where the system has one.
//
// A hang-up or a termination request is passed on to the whole group. The
// program ends as it asks only once nothing of the group is left, the
// caller's clean-up has run and the terminal is given back.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstring>

#include "platform/host.h"
#include "platform/posix/command_environment.h"
#include "platform/posix/names.h"
#include "platform/posix/private_directories.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

int last_status = 0;  // of the last command that ran

const int passed_on[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int passed_on_count = sizeof passed_on / sizeof passed_on[0];
struct sigaction before_passing_on[passed_on_count];

volatile sig_atomic_t command_group = 0;      // 0 when no command runs
volatile sig_atomic_t command_has_terminal = 0;
volatile sig_atomic_t ending_signal = 0;      // the first request to end, kept
// The command's mode when it was last stopped, given back with the terminal.
termios command_mode;
bool have_command_mode = false;

bool ends_program(int signal_number) {
    return signal_number == SIGHUP || signal_number == SIGTERM;
}

// A Ctrl-C or Ctrl-\ that the terminal sent us while the command's group
// has the terminal reached that group too; anything else is passed on. A
// stopped command would not see the request to end until continued.
void pass_on(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (ends_program(signal_number) && ending_signal == 0) ending_signal = signal_number;
    const pid_t group = static_cast<pid_t>(command_group);
    const bool typed = info != nullptr && info->si_code == SI_KERNEL && command_has_terminal;
    if (group > 0 && !(typed && !ends_program(signal_number))) {
        killpg(group, signal_number);
        if (ends_program(signal_number)) killpg(group, SIGCONT);
    }
    errno = saved_errno;
}

// A signal the program was started with ignored stays ignored and is not
// passed on: the command has it ignored too.
void start_passing_on(sigset_t* reset_in_command) {
    sigemptyset(reset_in_command);
    for (int i = 0; i < passed_on_count; ++i) {
        sigaction(passed_on[i], nullptr, &before_passing_on[i]);
        if (before_passing_on[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = pass_on;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : passed_on) sigaddset(&action.sa_mask, other);
        sigaction(passed_on[i], &action, nullptr);
        sigaddset(reset_in_command, passed_on[i]);
    }
}

void stop_passing_on() {
    for (int i = 0; i < passed_on_count; ++i)
        sigaction(passed_on[i], &before_passing_on[i], nullptr);
}

// --- The terminal --------------------------------------------------------

// Whether the job is the terminal's foreground group is command_has_terminal.
struct job {
    pid_t group;
    int terminal;    // the controlling terminal, or -1
    bool rest_left;  // something of the group outlived the shell
    // The command's output goes to a file, so that the launcher's screen
    // stays on the terminal under it; otherwise what the terminal shows is
    // the command's from its first line on.
    bool screen_stays;
};

// From a background group tcsetpgrp, and setting the terminal's mode, would
// stop us with SIGTTOU.
void block_ttou(sigset_t* before) {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, before);
}

bool set_foreground(int terminal, pid_t group) {
    sigset_t before;
    block_ttou(&before);
    const bool set = tcsetpgrp(terminal, group) == 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return set;
}

// Whether our group is the terminal's foreground group, and one that we can
// give the terminal back to. Safe in a signal handler.
bool in_foreground(int terminal) {
    return terminal >= 0 && getpgrp() > 0 && tcgetpgrp(terminal) == getpgrp();
}

// Pid 1 of a pid namespace whose process group lies outside it (unshare -p
// -f) sees its group as 0: the terminal could be given to a command but
// never taken back. It leads a group of its own, which takes the terminal
// when the terminal's foreground group lies outside the namespace too.
void lead_a_group_of_our_own(int terminal) {
    if (getpgrp() != 0) return;
    const bool foreground = terminal >= 0 && tcgetpgrp(terminal) == 0;
    if (setpgid(0, 0) == 0 && foreground) set_foreground(terminal, getpgrp());
}

// Only from the command: the shell that stopped us alone (kill -STOP) took
// it already, and keeps it while we are in the background.
void take_terminal_back(job* command) {
    if (!command_has_terminal) return;
    if (tcgetpgrp(command->terminal) == command->group)
        set_foreground(command->terminal, getpgrp());
    command_has_terminal = 0;
}

// The command gets the terminal, with its mode when it was last stopped,
// and goes on. Says whether it has the terminal.
bool give_terminal_to_command(job* command) {
    if (have_command_mode) tcsetattr(command->terminal, TCSADRAIN, &command_mode);
    const bool given = set_foreground(command->terminal, command->group);
    command_has_terminal = given;
    killpg(command->group, SIGCONT);
    return given;
}

// Whether we hold a terminal that the command's group does not have.
bool command_lacks_terminal(const job* command) {
    return command->terminal >= 0 && tcgetpgrp(command->terminal) != command->group;
}

// Ctrl-Z stopped the command: the terminal comes back with the user's mode,
// we stop as the user asked, and once continued in the foreground the
// command gets the terminal and its own mode back, with the screen drawn
// again over the shell's lines where the screen is still the launcher's.
void stop_along(job* command) {
    const bool had_terminal =
        command_has_terminal && tcgetpgrp(command->terminal) == command->group;
    if (had_terminal) have_command_mode = tcgetattr(command->terminal, &command_mode) == 0;
    take_terminal_back(command);
    if (had_terminal) terminal_give_back();
    struct sigaction stop_default {}, before;
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    sigaction(SIGTSTP, &stop_default, &before);
    // Ignored from the start, or a group without a job-control shell: the
    // system discards it, and the command goes on at once.
    if (before.sa_handler != SIG_IGN) raise(SIGTSTP);
    sigaction(SIGTSTP, &before, nullptr);
    if (in_foreground(command->terminal)) {
        if (command->screen_stays) terminal_redraw();
        give_terminal_to_command(command);
        return;
    }
    killpg(command->group, SIGCONT);
}

// --- Starting and waiting --------------------------------------------------

const char* const shell = "/bin/sh";

#ifdef HAVE_POSIX_SPAWN_TCSETPGRP_NP

// The shell in a group of its own, the terminal's foreground group when
// TERMINAL is not -1, with OUTPUT as its standard output and standard error
// when not -1.
int spawn_shell(const char* line, int output, int terminal, const sigset_t& command_mask,
                const sigset_t& reset_in_command, pid_t* pid) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &command_mask);
    posix_spawnattr_setsigdefault(&attributes, &reset_in_command);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file takes the command's messages as well: what the shell
    // and the tool say on standard error would land over the screen.
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    if (terminal >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal);
    const char* const arguments[] = {"sh", "-c", "--", line, nullptr};
    const int error = posix_spawn(pid, shell, &actions, &attributes,
                                  const_cast<char* const*>(arguments), command_environment());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

#else

// The same by fork and exec, where posix_spawn cannot give the terminal
// away: both sides make the group and give it the terminal, as shells do,
// so that the shell has it before it runs whichever side comes first. A
// failed exec is told through a pipe that the exec closes.
int spawn_shell(const char* line, int output, int terminal, const sigset_t& command_mask,
                const sigset_t& reset_in_command, pid_t* pid) {
    const char* const arguments[] = {"sh", "-c", "--", line, nullptr};
    char* const* const environment = command_environment();
    int report[2];
    if (pipe(report) != 0) return errno;
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (terminal >= 0) set_foreground(terminal, getpid());
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            if (sigismember(&reset_in_command, signal_number) == 1)
                sigaction(signal_number, &default_action, nullptr);
        int error = 0;
        if (output >= 0 &&
            (dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)) {
            error = errno;
        } else {
            sigprocmask(SIG_SETMASK, &command_mask, nullptr);
            execve(shell, const_cast<char* const*>(arguments), environment);
            error = errno;
        }
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    const int fork_error = errno;
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return fork_error;
    }
    setpgid(child, child);  // refused once it has run exec: made by then
    if (terminal >= 0) set_foreground(terminal, child);
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got != static_cast<ssize_t>(sizeof error)) {
        *pid = child;
        return 0;
    }
    if (terminal >= 0) set_foreground(terminal, getpgrp());
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
}

#endif

void pause_briefly() {
    const timespec slice = {0, 10 * 1000 * 1000};
    nanosleep(&slice, nullptr);
}

// The shell has ended and is not reaped yet, so that its number still names
// its group: what is left of the group is asked to end (as the request to
// end asked, or by SIGTERM), and waited for; what outlives a few seconds is
// killed. The rest are our children by then, where we are the orphans'
// reaper; elsewhere they are waited for while the group is there. Says
// whether anything but the shell was left.
bool end_the_rest(pid_t group) {
    command_group = 0;  // nothing more is passed on by that number
    const int request = static_cast<int>(ending_signal);
    killpg(group, request != 0 ? request : SIGTERM);
    killpg(group, SIGCONT);
    bool rest_left = false;
    for (int slices = 0; slices < 1000;) {
        if (slices == 500) killpg(group, SIGKILL);
        const pid_t reaped = waitpid(-group, nullptr, WNOHANG);
        if (reaped < 0 && errno == EINTR) continue;
        if (reaped > 0) {
            rest_left = rest_left || reaped != group;
            continue;
        }
        // None of ours has ended yet, or none is left, while the group may
        // still hold another's children.
        if (reaped < 0 && killpg(group, 0) != 0) break;
        rest_left = true;
        pause_briefly();
        ++slices;
    }
    return rest_left;
}

// The wait wakes for the shell's changes and for our being continued: both
// signals are blocked but while it waits, so that none comes between a look
// and the wait, and their handlers do nothing.
const int waking[] = {SIGCHLD, SIGCONT};
struct sigaction before_waking[2];

void wake(int) {}

void wake_on_changes(bool on) {
    for (int i = 0; i < 2; ++i) {
        if (on)
            install_handler(waking[i], wake, &before_waking[i]);
        else
            sigaction(waking[i], &before_waking[i], nullptr);
    }
}

// Waits until the shell has ended, following it through stops; then ends
// the rest of its group. While the command lacks the terminal we hold, the
// foreground is looked at every few milliseconds as well.
int wait_for_shell(job* command, const sigset_t& waiting_mask) {
    sigset_t woken_mask = waiting_mask;
    for (int signal_number : waking) sigdelset(&woken_mask, signal_number);
    for (;;) {
        bool lacking = command_lacks_terminal(command);
        if (lacking && in_foreground(command->terminal))
            lacking = !give_terminal_to_command(command);
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(command->group), &info,
                   WEXITED | WSTOPPED | WNOWAIT | WNOHANG) != 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (info.si_pid == 0) {  // still running
            const timespec slice = {0, 50 * 1000 * 1000};
            pselect(0, nullptr, nullptr, nullptr, lacking ? &slice : nullptr, &woken_mask);
            continue;
        }
        if (info.si_code == CLD_STOPPED) {
            waitid(P_PID, static_cast<id_t>(command->group), &info, WSTOPPED | WNOHANG);
            // Stopped for using the terminal it lacked, just as we came to
            // the foreground: it is the command's now.
            if ((info.si_status == SIGTTIN || info.si_status == SIGTTOU) &&
                in_foreground(command->terminal))
                give_terminal_to_command(command);
            else
                stop_along(command);
            continue;
        }
        const int status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        command->rest_left = end_the_rest(command->group);
        return status;
    }
}

}  // namespace

namespace {

// The output file, opened here rather than by the shell, so that the name is
// opened once: never through a link, and truncated only once it is known to
// be a plain file of its own. The name is the one the interpreter's "> NAME"
// would have meant (the exact name, else the one the name rule picks).
// Returns the descriptor, -1 when the file is refused, or -2 with *error set
// when it could not be opened or emptied for writing (another user's file,
// a read-only one, a failing disk).
int open_output(const char* name, int* error) {
    name_path entry;
    const char* path = name;
    struct stat status;
    if (lstat(name, &status) != 0 && errno == ENOENT) {
        int lookup_error = 0;
        const name_lookup found = look_up_name(name, &entry, &lookup_error);
        if (found == name_found || found == name_unresolved) path = entry.text;
    }
    const int output = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                      O_CLOEXEC, 0666);
    if (output < 0) {
        // A link, a directory, a FIFO or a device without a reader.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EMLINK) return -1;
        *error = errno;
        return -2;
    }
    if (fstat(output, &status) != 0) {
        *error = errno;
        close(output);
        return -2;
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        close(output);
        return -1;
    }
    if (ftruncate(output, 0) != 0) {
        *error = errno;
        close(output);
        return -2;
    }
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) & ~O_NONBLOCK);
    return output;
}

// The line without its last words "> NAME", which open_output carries out.
const char* without_redirection(const char* line, const char* name) {
    static char shortened[256];
    const char* arrow = std::strrchr(line, '>');
    const size_t kept = arrow == nullptr ? 0 : static_cast<size_t>(arrow - line);
    if (arrow == nullptr || kept >= sizeof shortened) return line;
    const char* rest = arrow + 1;
    while (*rest == ' ') ++rest;
    const size_t name_length = std::strlen(name);
    if (std::strncmp(rest, name, name_length) != 0) return line;
    for (rest += name_length; *rest == ' '; ++rest) {
    }
    if (*rest != '\0') return line;
    std::memcpy(shortened, line, kept);
    shortened[kept] = '\0';
    return shortened;
}

// A parent may have left SIGCHLD ignored: the command would then be reaped
// by the system and its status lost.
void let_children_be_waited_for() {
    struct sigaction child_ended;
    sigaction(SIGCHLD, nullptr, &child_ended);
    if (child_ended.sa_handler == SIG_IGN) {
        child_ended.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &child_ended, nullptr);
    }
#ifdef PR_SET_CHILD_SUBREAPER
    // What the command leaves behind when it ends becomes ours to wait for.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif
}

// Runs the line as a job; the passed-on signals are held back until the
// job's number is known, so that none is lost in between. Says in
// *REST_LEFT whether anything of the job outlived its shell.
int run_job(const char* line, int output, int* error, bool* rest_left) {
    let_children_be_waited_for();
    sigset_t user_mask, held, reset_in_command;
    sigemptyset(&held);
    for (int signal_number : waking) sigaddset(&held, signal_number);
    for (int signal_number : passed_on) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &user_mask);
    start_passing_on(&reset_in_command);
    wake_on_changes(true);
    for (int signal_number : waking) sigaddset(&reset_in_command, signal_number);

    job command{0, open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC), false, output >= 0};
    lead_a_group_of_our_own(command.terminal);
    have_command_mode = false;
    const int given = in_foreground(command.terminal) ? command.terminal : -1;
    *error = spawn_shell(line, output, given, user_mask, reset_in_command, &command.group);
    if (*error != 0 && given >= 0)  // the terminal was lost meanwhile
        *error = spawn_shell(line, output, -1, user_mask, reset_in_command, &command.group);
    else
        command_has_terminal = given >= 0;
    int status = -1;
    if (*error == 0) {
        command_group = command.group;
        sigset_t waiting_mask = user_mask;
        for (int signal_number : waking) sigaddset(&waiting_mask, signal_number);
        sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
        status = wait_for_shell(&command, waiting_mask);
        take_terminal_back(&command);
    }
    if (command.terminal >= 0) close(command.terminal);
    command_has_terminal = 0;
    wake_on_changes(false);
    sigprocmask(SIG_SETMASK, &user_mask, nullptr);
    *rest_left = command.rest_left;
    return status;
}

}  // namespace

command_result host_run_command(const char* line, const char* output_file,
                                void (*clean_up)()) {
    remove_stale_private_directories(".");  // what an adapter killed outright left here
    int output = -1;
    if (output_file != nullptr) {
        int error = 0;
        output = open_output(output_file, &error);
        if (output == -1) return command_result{command_output_refused, -1, 0};
        if (output == -2) return command_result{command_output_unwritable, -1, error};
        line = without_redirection(line, output_file);
    }
    int error = 0;
    bool rest_left = false;
    const int status = run_job(line, output, &error, &rest_left);
    if (output >= 0) close(output);
    if (rest_left) remove_stale_private_directories(".");  // an adapter's, ended with it
    // The user's mode back at once, before the handlers go: a signal that
    // ends the program from now on finds the terminal given back, whatever
    // the command left it in. Its colours too, where the command wrote on
    // the terminal, in one write with the question where it left the
    // cursor; a request to end that comes while the answer is awaited is
    // kept until then, and carried out below.
    terminal_give_back_mode();
    if (output < 0 && ending_signal == 0) terminal_after_command_output();
    if (ending_signal != 0) {
        terminal_give_back();
        if (clean_up != nullptr) clean_up();
        // Only now that nothing of the command is left may another launcher
        // install.
        host_unlock_installation();
        block_ttou(nullptr);
        // Below the box; after a command that wrote on the terminal, the
        // cursor stays under what it wrote.
        if (output >= 0) terminal_give_back_at_end();
        end_as_the_signal_asks(ending_signal);
    }
    stop_passing_on();
    // A command whose output goes to a file prints nothing on the terminal,
    // but the terminal itself echoed there what was typed meanwhile (a
    // Ctrl-C as "^C"), over the box, and a resize that only the command
    // heard of may have lost some of it: the next hand-over, which follows
    // at once, draws every known cell.
    if (output >= 0 && error == 0) terminal_screen_lost();
    if (error != 0) return command_result{command_not_started, -1, error};
    last_status = status;
    return command_result{command_ran, status, 0};
}

// Ctrl-C or Ctrl-\ reached the command's group, not ours: that it ended by
// the signal, or a shell's status for it, tells.
bool host_command_broken_off() {
    return last_status == 128 + SIGINT || last_status == 128 + SIGQUIT;
}
