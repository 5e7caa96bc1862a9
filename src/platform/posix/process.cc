#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

// A closed pipe or a full disk must not kill the program here: SIGPIPE is
// ignored for this write alone, so no command inherits it ignored.
void host_write_standard_output(const char* text) {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    size_t size = std::strlen(text);
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, text, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text += written;
        size -= static_cast<size_t>(written);
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

void host_end_process(int exit_code) { std::exit(exit_code); }
