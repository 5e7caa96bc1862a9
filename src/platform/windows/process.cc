#include <cstdio>
#include <cstdlib>

#include "platform/host.h"

// Standard output in the run-time's text mode, so "\n" goes out as "\r\n"
// as every DOS and Windows program writes it. Failures are ignored.
void host_write_standard_output(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void host_end_process(int exit_code) { std::exit(exit_code); }
