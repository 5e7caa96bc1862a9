// Starts a program with the state that a careless parent, or a program run
// before, may leave behind:
//
//   inherit [--ignore-sigchld] [--nonblocking-stdin] [--report FILE]
//           [--job FILE [--in-background] [--ignore-tty-stops]]
//           [-- PROGRAM ARGUMENTS...]
//
// --ignore-sigchld    the program starts with SIGCHLD ignored
// --nonblocking-stdin standard input's open file gets O_NONBLOCK; everybody
//                     who shares that open file sees it
// --report FILE       waits for the program instead of becoming it, then
//                     writes to FILE "nonblocking" or "blocking" for
//                     standard input's flags, and ends as the program ended;
//                     it ignores what the terminal sends its job meanwhile
// --job FILE          runs the program as a job of its own in the
//                     terminal's foreground, as a shell with job control
//                     does, writes its process group to FILE, and ends as
//                     the program ended. When the job stops, the terminal
//                     comes back here, the job stays in the background, a
//                     line as bash writes it goes to the terminal and
//                     "stopped" to FILE ("continued" once it goes on).
//                     SIGUSR1 brings it to the foreground as "fg" does,
//                     SIGUSR2 continues it in the background as "bg" does;
//                     as with bash, only a stopped job gets a SIGCONT
// --in-background     the job starts in the background, as "PROGRAM &" does
// --ignore-tty-stops  the job starts with SIGTTOU and SIGTTIN ignored, as
//                     "(trap '' TTOU TTIN; exec PROGRAM)" does
//
// Without a program it sets standard input's flags and exits.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

volatile pid_t job_child = 0;
volatile sig_atomic_t job_stopped = 0;

void to_terminal(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Done in the handlers themselves: a request that came just before the
// wait began would otherwise wait for the job's next change.
void on_fg(int) {
    to_terminal("balemire\n");
    tcsetpgrp(STDIN_FILENO, job_child);
    if (job_stopped) kill(-job_child, SIGCONT);
    job_stopped = 0;
}

void on_bg(int) {
    to_terminal("[1]+ balemire &\n");
    if (job_stopped) kill(-job_child, SIGCONT);
    job_stopped = 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool ignore_sigchld = false, nonblocking = false, in_background = false,
         ignore_tty_stops = false;
    const char* report = nullptr;
    const char* job = nullptr;
    int at = 1;
    for (; at < argc; ++at) {
        if (std::strcmp(argv[at], "--ignore-sigchld") == 0) {
            ignore_sigchld = true;
        } else if (std::strcmp(argv[at], "--nonblocking-stdin") == 0) {
            nonblocking = true;
        } else if (std::strcmp(argv[at], "--report") == 0 && at + 1 < argc) {
            report = argv[++at];
        } else if (std::strcmp(argv[at], "--job") == 0 && at + 1 < argc) {
            job = argv[++at];
        } else if (std::strcmp(argv[at], "--in-background") == 0) {
            in_background = true;
        } else if (std::strcmp(argv[at], "--ignore-tty-stops") == 0) {
            ignore_tty_stops = true;
        } else if (std::strcmp(argv[at], "--") == 0) {
            ++at;
            break;
        } else {
            std::fprintf(stderr, "inherit: unknown option %s\n", argv[at]);
            return 2;
        }
    }
    if (nonblocking) {
        int flags = fcntl(STDIN_FILENO, F_GETFL);
        if (flags < 0 || fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) {
            std::perror("inherit: O_NONBLOCK");
            return 2;
        }
    }
    if (at >= argc) return 0;

    if (report == nullptr && job == nullptr) {
        if (ignore_sigchld) signal(SIGCHLD, SIG_IGN);
        execvp(argv[at], argv + at);
        std::perror("inherit: exec");
        return 127;
    }
    pid_t child = fork();
    if (child < 0) {
        std::perror("inherit: fork");
        return 2;
    }
    if (child == 0) {
        if (job != nullptr) {
            // Both sides set the group and the foreground, whichever runs first.
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            if (!in_background) tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            if (ignore_tty_stops) {
                signal(SIGTTOU, SIG_IGN);
                signal(SIGTTIN, SIG_IGN);
            }
        }
        if (ignore_sigchld) signal(SIGCHLD, SIG_IGN);
        execvp(argv[at], argv + at);
        _exit(127);
    }
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTTOU})
        signal(signal_number, SIG_IGN);
    if (job != nullptr) {
        job_child = child;
        struct sigaction fg {};
        fg.sa_handler = on_fg;
        sigemptyset(&fg.sa_mask);
        sigaddset(&fg.sa_mask, SIGUSR1);
        sigaddset(&fg.sa_mask, SIGUSR2);
        sigaction(SIGUSR1, &fg, nullptr);
        fg.sa_handler = on_bg;
        sigaction(SIGUSR2, &fg, nullptr);
        setpgid(child, child);
        if (!in_background) tcsetpgrp(STDIN_FILENO, child);
        // Whole or not at all, for a test that reads it meanwhile.
        const std::string written = std::string(job) + ".new";
        if (FILE* out = std::fopen(written.c_str(), "w")) {
            std::fprintf(out, "%d\n", static_cast<int>(child));
            std::fclose(out);
            std::rename(written.c_str(), job);
        }
    }
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, job != nullptr ? WUNTRACED | WCONTINUED : 0) < 0) continue;
        if (WIFCONTINUED(status)) {
            job_stopped = 0;
            if (FILE* out = std::fopen(job, "a")) {
                std::fputs("continued\n", out);
                std::fclose(out);
            }
            continue;
        }
        if (!WIFSTOPPED(status)) break;
        job_stopped = 1;
        tcsetpgrp(STDIN_FILENO, getpgrp());
        to_terminal("\n[1]+  Stopped                 balemire\n");
        if (FILE* out = std::fopen(job, "a")) {
            std::fputs("stopped\n", out);
            std::fclose(out);
        }
    }
    if (job != nullptr) tcsetpgrp(STDIN_FILENO, getpgrp());
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (report != nullptr) {
        if (FILE* out = std::fopen(report, "w")) {
            std::fputs(flags >= 0 && (flags & O_NONBLOCK) ? "nonblocking\n" : "blocking\n", out);
            std::fclose(out);
        }
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
