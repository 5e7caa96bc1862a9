#include <sys/wait.h>

#include <cstdlib>

#include "platform/host.h"

// system(3) runs the line with /bin/sh -c and ignores SIGINT and SIGQUIT
// while it waits, so that a Ctrl-C reaches the command and not us.
int run_command(const char* command_line) {
    int status = std::system(command_line);
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
