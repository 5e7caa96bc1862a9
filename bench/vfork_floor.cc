// The floor the launcher is measured against: a program that only runs the
// game's command line through the shell, as the launcher does, and waits.
// With vfork, as the launcher starts it. Exits with the shell's status.

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/texts.h"

extern char** environ;

int main() {
    const char* const arguments[] = {"sh", "-c", "--", game_command, nullptr};
    const pid_t pid = vfork();
    if (pid == 0) {
        execve("/bin/sh", const_cast<char* const*>(arguments), environ);
        _exit(127);
    }
    if (pid < 0) return 126;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 126;
    // As the launcher ends: without the C library's exit handlers.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}
