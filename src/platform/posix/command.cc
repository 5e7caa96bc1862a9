// Commands run as a job of their own: "/bin/sh -c LINE" in the current
// directory with the program's environment (the installed adapters'
// directory first on PATH, command_environment.h), started with posix_spawn
// in a process group of its own and waited for as system(3) waits, with
// SIGCHLD blocked.
//
// When the program has a controlling terminal and is in its foreground, the
// command's group becomes the terminal's foreground group while it runs, as
// a shell with job control does: Ctrl-C and Ctrl-\ reach the command and not
// us, and a program started in the background never takes the terminal.
// SIGINT and SIGQUIT sent to us by another process are passed on to the
// command's group. Ctrl-Z stops the command; we then take the terminal back
// and stop ourselves, and when continued give the terminal to the command
// again and continue it, as sudo does.
//
// A hang-up or a termination request is passed on to the whole group. The
// program ends as it asks only once nothing of the group is left (we are its
// orphans' reaper meanwhile, where the system has one), the caller's
// clean-up has run and the terminal is given back.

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

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// --- The terminal --------------------------------------------------------

// Whether the job is the terminal's foreground group is command_has_terminal.
struct job {
    pid_t group;
    int terminal;  // the controlling terminal, or -1
};

// From a background group tcsetpgrp, and setting the terminal's mode, would
// stop us with SIGTTOU.
void block_ttou(sigset_t* before) {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, before);
}

void set_foreground(int terminal, pid_t group) {
    sigset_t before;
    block_ttou(&before);
    tcsetpgrp(terminal, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The controlling terminal, when the program is in its foreground.
int foreground_terminal() {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return -1;
    if (tcgetpgrp(terminal) == getpgrp()) return terminal;
    close(terminal);
    return -1;
}

void take_terminal_back(job* command) {
    if (!command_has_terminal) return;
    set_foreground(command->terminal, getpgrp());
    command_has_terminal = 0;
}

// Ctrl-Z stopped the command: the terminal comes back with the user's mode,
// we stop as the user asked, and once continued in the foreground the
// command gets the terminal and its own mode back.
void stop_along(job* command) {
    termios command_mode;
    const bool had_terminal = command_has_terminal;
    const bool have_mode = had_terminal && tcgetattr(command->terminal, &command_mode) == 0;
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
    if (command->terminal >= 0 && tcgetpgrp(command->terminal) == getpgrp()) {
        if (have_mode) tcsetattr(command->terminal, TCSADRAIN, &command_mode);
        terminal_redraw();
        set_foreground(command->terminal, command->group);
        command_has_terminal = 1;
    }
    killpg(command->group, SIGCONT);
}

// --- Starting and waiting --------------------------------------------------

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
#ifdef HAVE_POSIX_SPAWN_TCSETPGRP_NP
    if (terminal >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal);
#else
    (void)terminal;
#endif
    const char* const arguments[] = {"sh", "-c", "--", line, nullptr};
    const int error = posix_spawn(pid, "/bin/sh", &actions, &attributes,
                                  const_cast<char* const*>(arguments), command_environment());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Waits until the shell has ended, following it through stops. It is reaped
// only once nothing more is passed on to its group by that number.
int wait_for_shell(job* command) {
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(command->group), &info,
                   WEXITED | WSTOPPED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (info.si_code == CLD_STOPPED) {
            waitid(P_PID, static_cast<id_t>(command->group), &info, WSTOPPED | WNOHANG);
            stop_along(command);
            continue;
        }
        int wait_status = 0;
        if (ending_signal == 0) command_group = 0;
        while (waitpid(command->group, &wait_status, 0) < 0 && errno == EINTR) {
        }
        return status_of(wait_status);
    }
}

void pause_briefly() {
    const timespec slice = {0, 10 * 1000 * 1000};
    nanosleep(&slice, nullptr);
}

// After a request to end: what is left of the command's group, our children
// by then, is waited for; what outlives a few seconds is killed.
void wait_for_the_rest(pid_t group) {
    for (int slices = 0;; ++slices) {
        if (slices == 500) killpg(group, SIGKILL);
        const pid_t reaped = waitpid(-group, nullptr, slices < 500 ? WNOHANG : 0);
        if (reaped < 0 && errno == EINTR) continue;
        if (reaped < 0) break;
        if (reaped == 0 && slices == 0) {
            // A request that came after the shell's end reached nobody.
            killpg(group, static_cast<int>(ending_signal));
            killpg(group, SIGCONT);
        }
        if (reaped == 0) pause_briefly();
    }
    command_group = 0;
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
// job's number is known, so that none is lost in between.
int run_job(const char* line, int output, int* error) {
    let_children_be_waited_for();
    sigset_t user_mask, held, reset_in_command;
    sigemptyset(&held);
    sigaddset(&held, SIGCHLD);
    for (int signal_number : passed_on) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &user_mask);
    start_passing_on(&reset_in_command);

    job command{0, foreground_terminal()};
    *error = spawn_shell(line, output, command.terminal, user_mask, reset_in_command,
                         &command.group);
    if (*error != 0 && command.terminal >= 0)  // the terminal was lost meanwhile
        *error = spawn_shell(line, output, -1, user_mask, reset_in_command, &command.group);
    else
        command_has_terminal = command.terminal >= 0;
    int status = -1;
    if (*error == 0) {
        command_group = command.group;
        sigset_t waiting_mask = user_mask;
        sigaddset(&waiting_mask, SIGCHLD);
        sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
        status = wait_for_shell(&command);
        if (ending_signal != 0) wait_for_the_rest(command.group);
        take_terminal_back(&command);
    }
    if (command.terminal >= 0) close(command.terminal);
    command_has_terminal = 0;
    sigprocmask(SIG_SETMASK, &user_mask, nullptr);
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
    const int status = run_job(line, output, &error);
    if (output >= 0) close(output);
    if (ending_signal != 0) {
        if (clean_up != nullptr) clean_up();
        // Only now that nothing of the command is left may another launcher
        // install.
        host_unlock_installation();
        block_ttou(nullptr);
        terminal_give_back_at_end();
        raise_with_default_action(ending_signal);
    }
    stop_passing_on();
    if (error != 0) return command_result{command_not_started, -1, error};
    last_status = status;
    return command_result{command_ran, status, 0};
}

// Ctrl-C or Ctrl-\ reached the command's group, not ours: that it ended by
// the signal, or a shell's status for it, tells.
bool host_command_broken_off() {
    return last_status == 128 + SIGINT || last_status == 128 + SIGQUIT;
}
