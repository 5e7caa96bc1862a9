// The floor the launcher is measured against: a program that only runs the
// game's command line through the shell, as the launcher does, and waits.
// Built four ways:
//   fork_floor    with fork, as system() did;
//   vfork_floor   with vfork, as the launcher starts it;
//   output_floor  the vfork floor that also writes what the launcher writes
//                 in a later run, at the same points: TERMINAL_BEFORE to the
//                 controlling terminal before it runs the command line,
//                 GAME_END and TERMINAL_AFTER there after it, then
//                 STANDARD_OUTPUT to standard output. Against the vfork
//                 floor it shows what the terminal output costs;
//   asking_floor  the output floor that asks the terminal where its cursor
//                 is at the game's end as the launcher does, with the
//                 launcher's own src/platform/posix/cursor_query.cc: GAME_END
//                 is the reset and the questions, which it writes with them
//                 and whose answers it reads back. Against the output floor
//                 it shows what the question costs; against it, the launcher
//                 shows what the rest of its work costs.
//       output_floor TERMINAL_BEFORE GAME_END TERMINAL_AFTER STANDARD_OUTPUT
// Each exits with the shell's status.

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/texts.h"
#if FLOOR_ASKS_TERMINAL
#include "platform/posix/cursor_query.h"
#endif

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
    if (argc != 5) return 125;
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
#if FLOOR_ASKS_TERMINAL
    // The questions come last in GAME_END; what is before them goes out
    // with them, as the launcher sends its reset.
    static const char questions[] = "\x1b[6n\x1b[c";
    const size_t length = strlen(argv[2]);
    if (length < sizeof questions - 1 ||
        strcmp(argv[2] + length - (sizeof questions - 1), questions) != 0)
        return 125;
    argv[2][length - (sizeof questions - 1)] = '\0';
    int row = 0, column = 0;
    if (query_cursor(argv[2], &row, &column) != cursor_told) return 124;
#elif FLOOR_WRITES_OUTPUT
    write_all(terminal, argv[2]);
#endif
#if FLOOR_WRITES_OUTPUT
    write_all(terminal, argv[3]);
    write_all(STDOUT_FILENO, argv[4]);
#endif
    // As the launcher ends: without the C library's exit handlers.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}
