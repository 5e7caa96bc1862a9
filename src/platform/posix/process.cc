#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/host.h"
#include "platform/posix/signals.h"
#include "platform/posix/write_fully.h"

// A closed pipe or a full disk must not kill the program here: SIGPIPE is
// ignored for this write alone, so no command inherits it ignored.
void host_write_standard_output(const char* text) {
    const ignored_signal pipe = ignore_signal(SIGPIPE);
    write_fully(STDOUT_FILENO, text, std::strlen(text));
    restore_signal(pipe);
}

// Nothing is left to flush: every output went out with write(), and the
// program registers no exit handlers. Skipping the C library's exit handlers
// spares the pages they touch, the last cost of a run. An installation that
// stopped at a problem leaves no lock file behind.
void host_end_process(int exit_code) {
    host_unlock_installation();
    _exit(exit_code);
}
