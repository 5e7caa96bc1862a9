#include <cstdlib>

#include "platform/host.h"

// The run-time's system() runs the line with %COMSPEC% /c (cmd.exe when
// COMSPEC is unset), which carries out the line's "> NAME" itself, and gives
// back the command's exit code. Windows has no signals, so the status is
// the exit code as it is; a console that is closed ends every process
// attached to it.
command_result host_run_command(const char* line, const char*, void (*)()) {
    const int status = std::system(line);
    if (status == -1) return command_result{command_not_started, -1, -1};
    return command_result{command_ran, status, 0};
}
