// The floor the launcher is measured against: a program that only runs the
// game's command line through the shell, as the launcher does, and waits.
// Built three ways:
//   fork_floor    with fork, as system() did;
//   vfork_floor   with vfork, as the launcher starts it;
//   output_floor  the vfork floor that also writes what the launcher writes
//                 in a later run, at the same points: TERMINAL_BEFORE to the
//                 controlling terminal before it runs the command line,
//                 TERMINAL_AFTER there after it, then STANDARD_OUTPUT to
//                 standard output. Against the vfork floor it shows what the
//                 terminal output costs; against it, the launcher shows what
//                 the rest of its work costs.
//       output_floor TERMINAL_BEFORE TERMINAL_AFTER STANDARD_OUTPUT
// Each exits with the shell's status.

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/texts.h"

extern char** environ;

#if FLOOR_WRITES_OUTPUT
namespace {

void write_all(int fd, const char* text) {
    size_t size = strlen(text);
    while (size > 0) {
        const ssize_t written = write(fd, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace
#endif

int main(int argc, char** argv) {
#if FLOOR_WRITES_OUTPUT
    if (argc != 4) return 125;
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    write_all(terminal, argv[1]);
#else
    (void)argc;
    (void)argv;
#endif
    const char* const arguments[] = {"sh", "-c", "--", game_command, nullptr};
    // vfork must be called here, not in a function of its own that returns.
#if FLOOR_USES_VFORK
    const pid_t pid = vfork();
#else
    const pid_t pid = fork();
#endif
    if (pid == 0) {
        execve("/bin/sh", const_cast<char* const*>(arguments), environ);
        _exit(127);
    }
    if (pid < 0) return 126;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 126;
#if FLOOR_WRITES_OUTPUT
    write_all(terminal, argv[2]);
    write_all(STDOUT_FILENO, argv[3]);
#endif
    // As the launcher ends: without the C library's exit handlers.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}
