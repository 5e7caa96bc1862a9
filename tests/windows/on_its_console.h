// Windows programs started under Wine through on_its_console.exe.
#pragma once

#include <string>
#include <vector>

#include "terminal_session.h"

// Has wine start COMMAND (a program and its arguments) through
// on_its_console.exe, which starts it only once Wine has made the console.
// When Wine made no console (75) or could not start the program (76), the
// starter ends with that status having started nothing and written
// nothing: that run, and only that, is made again, up to twice.
inline void run_on_its_console(harness::Options& options, const std::vector<std::string>& command) {
    options.args = {std::string(WINDOWS_PROGRAMS) + "/on_its_console.exe"};
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.failed_starts = {{75, "on_its_console.exe: Wine made no console"},
                             {76, "on_its_console.exe: Wine could not start the program"}};
    options.restarts_of_failed_starts = 2;
}
