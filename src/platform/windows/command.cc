// A command line runs as the run-time's system() runs it: %COMSPEC% /c LINE
// (cmd.exe from the system's directory when COMSPEC is unset), and the
// command's exit code comes back as it is (Windows has no signals).
//
// The game directory's DEUSF.EXE and DOOM2.EXE are 16-bit DOS programs,
// which 64-bit Windows cannot run. Where the adapters are installed in
// adapters\ beside the launcher, they run in their place, and the command's
// environment gets the adapters' directory first on PATH and
// NoDefaultCurrentDirectoryInExePath set. Neither is enough on its own:
// cmd.exe looks in the current directory before PATH, and Wine's cmd does
// so whatever NoDefaultCurrentDirectoryInExePath says. So the line's first
// word, the program's bare name, is given to the interpreter as the
// adapter's full path instead, quoted; the arguments after it are the
// line's own text, carried out by the same interpreter.
// The meaning is the same on every Windows and every interpreter, whatever
// order it searches in, and whatever the game directory holds.
//
// The line's last words "> NULL" the launcher carries out itself: it opens
// the file, never through a link or a reparse point, and hands it to the
// interpreter as standard output and standard error, so that what the
// tool and the interpreter say ("Access denied.", a program not found)
// lands there, not over the screen.

#include <windows.h>

#include <string>

#include "platform/dos_errors.h"
#include "platform/host.h"
#include "platform/windows/adapters.h"
#include "platform/windows/console.h"
#include "platform/windows/control_events.h"
#include "platform/windows/dos_program.h"
#include "platform/windows/files.h"
#include "platform/windows/private_directories.h"

namespace {

std::wstring widened(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

std::wstring command_interpreter() {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"COMSPEC", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return buffer;
    // Not looked for in the current directory: a CMD.EXE there is not it.
    length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(buffer) + L"\\cmd.exe";
}

// With /s the interpreter takes off the first and the last quote of what
// follows /c and runs the rest as it stands, whatever quotes and special
// characters the adapter's path holds.
// The interpreter expands %NAME% even inside quotes, so a path with a '%'
// in it goes unnamed: the line as it is, and the environment alone finds
// the adapter (on Windows; Wine's cmd would take the current directory's).
std::wstring command_line(const std::wstring& interpreter, const std::wstring& adapter,
                          const char* line, const char* rest) {
    const std::wstring start = L"\"" + interpreter + L"\" ";
    if (adapter.empty() || adapter.find(L'%') != std::wstring::npos)
        return start + L"/c " + widened(line);
    return start + L"/s /c \"\"" + adapter + L"\"" + widened(rest) + L"\"";
}

// The line without its last words "> NAME", which open_output carries out;
// the line as it is when it does not end so.
std::string without_redirection(const char* line, const char* name) {
    const std::string text = line;
    const size_t arrow = text.rfind('>');
    if (arrow == std::string::npos) return text;
    size_t at = text.find_first_not_of(' ', arrow + 1);
    const std::string rest = at == std::string::npos ? "" : text.substr(at);
    const std::string wanted = name;
    if (rest.compare(0, wanted.size(), wanted) != 0 ||
        rest.find_first_not_of(' ', wanted.size()) != std::string::npos)
        return text;
    return text.substr(0, arrow);
}

// The output file, made in the current directory where nothing is there or
// opened as itself (a link or a reparse point is not followed), inheritable, and emptied only
// once it is known to be a plain file of this directory with one name (a
// Unix link, which Wine follows, leads elsewhere). INVALID_HANDLE_VALUE
// with *refused for a file of another kind, or with *error, a DOS error
// code, when it could not be opened or emptied for writing.
HANDLE open_output(const char* name, bool* refused, DWORD* error) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // Opened where it is there, and made only where nothing is: a Unix link
    // to a name where nothing is, which Wine would follow to make that
    // file, is a name taken, and nothing is made through it.
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                              flags, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_NEW, flags,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            *refused = true;
            return INVALID_HANDLE_VALUE;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        // A directory of that name is denied to writing: it is no file.
        const DWORD attributes = GetFileAttributesA(name);
        *refused = attributes != INVALID_FILE_ATTRIBUTES && is_directory_or_link(attributes);
        return INVALID_HANDLE_VALUE;
    }
    // Opened through a link that Wine followed, the file is not this
    // directory's, and stays as it is.
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        is_directory_or_link(information.dwFileAttributes) || information.nNumberOfLinks != 1 ||
        !is_entry_here(file, name)) {
        CloseHandle(file);
        *refused = true;
        return INVALID_HANDLE_VALUE;
    }
    if (!SetEndOfFile(file)) {
        *error = GetLastError();
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Standard input as the command gets it when its other streams are given:
// the launcher's own, in an inheritable copy; null when there is none.
HANDLE inheritable_input() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (input == INVALID_HANDLE_VALUE || input == nullptr ||
        !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Ends the program after a console that was closed (or a logoff or a
// shutdown), once the command has ended, as the system's own handler would.
[[noreturn]] void end_as_asked(void (*clean_up)()) {
    if (clean_up != nullptr) clean_up();
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// The command's processes in one job, so that the launcher can wait for
// all of them: the interpreter may end (Ctrl-C) before the tool it started
// has, and the tool's open file can be neither trusted nor removed until
// it has ended too.
HANDLE job_for_command() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    return job != nullptr ? job : INVALID_HANDLE_VALUE;
}

// How many processes of the job are alive; 0 when the system cannot tell.
DWORD active_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

// Waits until no process of the job is left, for at most ten seconds: a
// program that the command left running in the background on purpose
// does not hold the launcher for ever. After a Ctrl-C or a Ctrl-Break the
// user asked the command to stop: what is left of it two seconds later (a
// console event can miss a process that was just starting) is ended, so
// that no tool writes on once the launcher has cleaned up after it. The
// system runs each process's handler for the event on a thread of its own,
// and the interpreter may have ended of it before this program's handler
// has run: the Ctrl-C is looked for on every round. Says whether anything
// had to be ended.
bool wait_for_the_rest_of(HANDLE job) {
    if (job == INVALID_HANDLE_VALUE) return false;
    bool broken_off = false;
    int limit = 10000;
    for (int waited = 0;; waited += 10) {
        if (!broken_off && control_events_command_broken_off()) {
            broken_off = true;
            if (waited + 2000 < limit) limit = waited + 2000;
        }
        if (waited >= limit) {
            if (broken_off) {
                TerminateJobObject(job, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
                for (int ending = 0; ending < 5000 && active_processes(job) > 0; ending += 10)
                    Sleep(10);
            }
            return broken_off;
        }
        if (active_processes(job) == 0) return false;
        Sleep(10);
    }
}

}  // namespace

command_result host_run_command(const char* line, const char* output_file,
                                void (*clean_up)()) {
    remove_stale_private_directories(".");  // what an adapter killed outright left here
    const char* rest = line;
    const std::wstring adapter = adapter_for(line, &rest);
    if (adapter.empty() && line_starts_dos_program(line))
        return command_result{command_dos_program, -1, 0};

    HANDLE output = INVALID_HANDLE_VALUE;
    std::string shortened = line;
    if (output_file != nullptr) {
        bool refused = false;
        DWORD error = 0;
        output = open_output(output_file, &refused, &error);
        if (refused) return command_result{command_output_refused, -1, 0};
        if (output == INVALID_HANDLE_VALUE)
            return command_result{command_output_unwritable, -1, error_number_for_dos_code(error)};
        shortened = without_redirection(line, output_file);
    }
    const std::string shortened_rest = shortened.substr(static_cast<size_t>(rest - line));

    const std::wstring interpreter = command_interpreter();
    std::wstring text = command_line(interpreter, adapter, shortened.c_str(), shortened_rest.c_str());
    std::wstring environment;
    // The adapter's directory, which adapter_for found it in.
    if (!adapter.empty())
        environment = environment_with_adapters(adapter.substr(0, adapter.rfind(L'\\')));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inheritable_input();
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process{};
    control_events_command_starts();
    // Handles are inherited as system() passes them on: standard input and
    // output, wherever they go, or for the sprite tool NULL as standard
    // output and error; the installation lock is not inheritable.
    // Started suspended, so that it is in the job before it can start anything.
    const BOOL started = CreateProcessW(
        interpreter.c_str(), &text[0], nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
        environment.empty() ? nullptr : &environment[0], nullptr, &startup, &process);
    const DWORD start_error = GetLastError();
    // The command has its own copies now.
    if (startup.hStdInput != nullptr) CloseHandle(startup.hStdInput);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (!started) {
        if (control_events_command_ended() != 0) end_as_asked(nullptr);
        return command_result{command_not_started, -1, error_number_for_dos_code(start_error)};
    }
    HANDLE job = job_for_command();
    if (job != INVALID_HANDLE_VALUE && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = INVALID_HANDLE_VALUE;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    if (wait_for_the_rest_of(job)) remove_stale_private_directories(".");  // an adapter's, ended
    if (job != INVALID_HANDLE_VALUE) CloseHandle(job);
    if (control_events_command_ended() != 0) end_as_asked(clean_up);
    // A command whose output goes to a file writes nothing on the console,
    // but cmd says "^C" there when Ctrl-C breaks it off, over the box: what
    // the screen showed is drawn again.
    if (output_file != nullptr) console_redraw();
    return command_result{command_ran, static_cast<int>(exit_code), 0};
}

// The console hands a Ctrl-C to each of its processes on a thread of its
// own; under Wine, on a loaded machine, the launcher's may come after the
// command has ended. It is waited for a little, where the command's end
// already looks like one.
bool host_command_broken_off() {
    for (int waited = 0; waited < 1000 && !control_events_command_broken_off(); waited += 10)
        Sleep(10);
    return control_events_command_broken_off();
}
