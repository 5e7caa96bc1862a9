// Windows programs started under Wine through on_its_console.exe.
#pragma once

#include <string>
#include <vector>

#include "terminal_session.h"

// Has wine start COMMAND (a program and its arguments) through
// on_its_console.exe, which starts it only once Wine has made the console.
// A run in which Wine made no console, or could not start a process, has
// started nothing and written nothing: it is made again, up to twice.
inline void run_on_its_console(harness::Options& options, const std::vector<std::string>& command) {
    options.args = {std::string(WINDOWS_PROGRAMS) + "/on_its_console.exe"};
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.restarts_of_silent_runs = 2;
}
