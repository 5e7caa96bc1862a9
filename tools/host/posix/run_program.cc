// Running the adapter's program: SIGHUP, SIGTERM, SIGINT and SIGQUIT that
// reach the adapter are passed on to it; once it has ended the adapter
// clears its private directories and ends by the same signal.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/signals.h"
#include "posix/held.h"

namespace {

const int stop_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Set by the handler only; read by the program at its checkpoints.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t running_child = 0;

// Which stop signals the adapter was started with ignored: those stay
// ignored, for the adapter and for its program.
bool ignored_at_start[NSIG];

void pass_on(int signal_number) {
    if (pending_signal == 0) pending_signal = signal_number;
    pid_t child = static_cast<pid_t>(running_child);
    if (child > 0) kill(child, signal_number);
}

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : stop_signals) sigaddset(&set, signal_number);
    return set;
}

// Ends the process by SIGNAL_NUMBER, as its default action does (without a
// core file: nothing is written but what the adapter is for).
[[noreturn]] void end_by_signal(int signal_number) {
    remove_private_directories();
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    end_as_the_signal_asks(signal_number);
}

std::vector<char*> argument_vector(const std::vector<std::string>& arguments) {
    std::vector<char*> vector;
    for (const std::string& argument : arguments) vector.push_back(const_cast<char*>(argument.c_str()));
    vector.push_back(nullptr);
    return vector;
}

int exec_failure_status(int error) { return error == ENOENT ? status_missing_program : 126; }

}  // namespace

void catch_stop_signals() {
    // A parent may leave SIGCHLD ignored; then the program's status is lost.
    signal(SIGCHLD, SIG_DFL);
    for (int signal_number : stop_signals) {
        struct sigaction current;
        sigaction(signal_number, nullptr, &current);
        ignored_at_start[signal_number] = current.sa_handler == SIG_IGN;
        if (ignored_at_start[signal_number]) continue;
        struct sigaction action = {};
        action.sa_handler = pass_on;
        action.sa_mask = stop_signal_set();
        sigaction(signal_number, &action, nullptr);
    }
}

void stop_if_signalled() {
    if (pending_signal != 0) end_by_signal(pending_signal);
}

int run_program(const std::string& program, const std::vector<std::string>& arguments) {
    return run_program_in(program, arguments, -1, {});
}

int run_program_in(const std::string& program, const std::vector<std::string>& arguments,
                   int directory, const std::vector<int>& passed) {
    std::vector<char*> argv = argument_vector(arguments);
    const sigset_t stops = stop_signal_set();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stops, &previous);
    if (pending_signal != 0) end_by_signal(pending_signal);

    pid_t child = fork();
    if (child == 0) {
        // The program gets the dispositions and the mask the adapter had.
        for (int signal_number : stop_signals)
            signal(signal_number, ignored_at_start[signal_number] ? SIG_IGN : SIG_DFL);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        for (int descriptor : passed) fcntl(descriptor, F_SETFD, 0);
        if (directory >= 0 && fchdir(directory) != 0) {
            say(std::string("cannot enter the directory made for ") + program + ": " +
                std::strerror(errno));
            _exit(status_failure);
        }
        execv(program.c_str(), argv.data());
        int error = errno;
        say("cannot run " + program + ": " + std::strerror(error));
        _exit(exec_failure_status(error));
    }
    if (child < 0) {
        int error = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        fail(status_failure, "cannot start " + program + ": " + std::strerror(error));
    }
    running_child = child;
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    int wait_status = 0;
    int waited = 0;
    while ((waited = waitpid(child, &wait_status, 0)) < 0 && errno == EINTR) {
    }
    int error = errno;
    running_child = 0;
    stop_if_signalled();
    if (waited < 0) fail(status_failure, "lost " + program + ": " + std::strerror(error));
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
}

void exec_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv = argument_vector(arguments);
    stop_if_signalled();
    // The program takes the adapter's place: it gets the dispositions the
    // adapter was started with.
    for (int signal_number : stop_signals)
        signal(signal_number, ignored_at_start[signal_number] ? SIG_IGN : SIG_DFL);
    stop_if_signalled();
    execv(program.c_str(), argv.data());
    int error = errno;
    fail(exec_failure_status(error), "cannot run " + program + ": " + std::strerror(error));
}
