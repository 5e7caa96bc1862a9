// Running the adapter's program on Windows. A Ctrl-C, Ctrl-Break or the
// console closing reaches every process of the console, the program too:
// the adapter lets the program answer it, waits for it, and then clears its
// private directories and ends as a Ctrl-C ends a console program.

#include <windows.h>

#include <string>
#include <vector>

#include "adapter.h"

namespace {

volatile LONG stop_requested = 0;

BOOL WINAPI on_console_event(DWORD) {
    InterlockedExchange(&stop_requested, 1);
    return TRUE;  // the adapter itself goes on: it ends once its program has
}

// ARGUMENT quoted as CommandLineToArgvW and the C runtime read it back.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        text.append(backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

}  // namespace

void catch_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void stop_if_signalled() {
    if (stop_requested == 0) return;
    remove_private_directories();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

int run_program(const std::string& program, const std::vector<std::string>& arguments) {
    stop_if_signalled();
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + quoted(argument);
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        fail(error == ERROR_FILE_NOT_FOUND ? status_missing_program : status_failure,
             "cannot run " + program + " (Windows error " + std::to_string(error) + ")");
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = status_failure;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    stop_if_signalled();
    return static_cast<int>(status);
}

void exec_program(const std::string& program, const std::vector<std::string>& arguments) {
    finish(run_program(program, arguments));
}
