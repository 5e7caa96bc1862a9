// Starts the program named on its command line on this process's console,
// but only once that console is there, and gives back the program's exit
// code:
//   on_its_console.exe PROGRAM [ARGUMENTS...]
// Wine, on a loaded machine, now and then fails to start the console of a
// process that it starts from a terminal; a program started so runs without
// a screen or keys, and a test of it would see nothing. This one then ends
// at once, having started nothing and written nothing (exit code 75), and
// so it does when the program cannot be started (76): the test starts it
// again, for these two codes with nothing written alone (no program of the
// tests ends with them without a word). Console events reach both
// processes; this one leaves them to the program and waits for it.

#include <windows.h>

namespace {

constexpr UINT no_console = 75;
constexpr UINT not_started = 76;

BOOL WINAPI leave_to_the_program(DWORD) { return TRUE; }

// Asked of the console itself: standard output may be a file.
bool console_is_there() {
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (screen == INVALID_HANDLE_VALUE) return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool there = GetConsoleScreenBufferInfo(screen, &info) != 0;
    CloseHandle(screen);
    return there;
}

// The command line after this program's own name, as the system gave it.
wchar_t* rest_of_command_line() {
    wchar_t* line = GetCommandLineW();
    const bool quoted = *line == L'"';
    if (quoted) ++line;
    while (*line != L'\0' && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t')) ++line;
    if (quoted && *line == L'"') ++line;
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace

int main() {
    if (!console_is_there()) return no_console;
    // A handler, not SetConsoleCtrlHandler(nullptr, TRUE): that would be
    // inherited, and the program would not see its own Ctrl-C.
    SetConsoleCtrlHandler(leave_to_the_program, TRUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, rest_of_command_line(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process))
        return not_started;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    // 75 and 76 say that nothing was started: not this.
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    return static_cast<int>(exit_code);
}
