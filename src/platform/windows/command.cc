#include <cstdlib>

#include "platform/host.h"

// The run-time's system() runs the line with %COMSPEC% /c (cmd.exe when
// COMSPEC is unset) and gives back the command's exit code. Windows has no
// signals, so the status is the exit code as it is.
int run_command(const char* command_line) {
    return std::system(command_line);
}

// No signal asks the program to end while a command runs: a console that
// is closed ends every process attached to it.
void host_command_done() {}
