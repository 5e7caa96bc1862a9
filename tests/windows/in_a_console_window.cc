// Starts a program in a console window of its own, as Explorer starts a
// console program that is double-clicked, and reports what became of it:
//   in_a_console_window.exe REPORT STARTED ATTACHED shown|hidden|output-in-file COMMAND LINE...
// COMMAND LINE runs with a new console, its window shown or hidden, or
// shown with standard output in the file STDOUT.TXT. Once
// the file STARTED is there (the program is at work; attached before, this
// program would have shared the console with it from its start) this one
// attaches to that console, makes the file ATTACHED (the program's tool or
// game waits for it, so that the console is still there to attach to; it
// is made as well when attaching failed) and watches its window until the
// close prompt is on it or the program has ended, for at most a minute.
// When the program waits at the prompt, this one types a key. REPORT then
// holds:
//   seen: prompt | ended | neither
//   row N: TEXT             each row of the window when it was seen,
//                           trailing blanks cut
//   cursor: ROW COLUMN      from 1, in the window
//   failed readings: N, ...   (only when reading the window failed)
//   after the key: ended | running    (only when a key was typed)
//   exit code: N            (once the program has ended)
// Exit code 0 when the report is written, 1 when it cannot be.

#include <windows.h>

#include <cstdio>
#include <string>

#include "common/texts.h"

namespace {

constexpr DWORD limit_ms = 60000;
constexpr DWORD poll_ms = 20;

// The next word of a command line, in quotes or not; LINE moves past it
// and the blanks after it.
std::wstring next_word(const wchar_t*& line) {
    std::wstring word;
    const bool quoted = *line == L'"';
    if (quoted) ++line;
    while (*line != L'\0' && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t'))
        word += *line++;
    if (quoted && *line == L'"') ++line;
    while (*line == L' ' || *line == L'\t') ++line;
    return word;
}

bool exists(const std::wstring& name) {
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool has_ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The rows of the console's window, trailing blanks cut, and its cursor.
struct window_text {
    std::string rows[200];
    int row_count = 0;
    int cursor_row = 0, cursor_column = 0;
};

bool read_window(HANDLE output, window_text* text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    const SMALL_RECT& window = info.srWindow;
    text->row_count = 0;
    for (SHORT row = window.Top; row <= window.Bottom && text->row_count < 200; ++row) {
        char cells[512];
        DWORD length = static_cast<DWORD>(window.Right - window.Left + 1);
        if (length > sizeof cells) length = sizeof cells;
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterA(output, cells, length, COORD{window.Left, row}, &read))
            return false;
        std::string line(cells, read);
        line.erase(line.find_last_not_of(' ') + 1);
        text->rows[text->row_count++] = line;
    }
    // The cursor as it is after the rows were read: not before what they show.
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    text->cursor_row = info.dwCursorPosition.Y - window.Top + 1;
    text->cursor_column = info.dwCursorPosition.X - window.Left + 1;
    return true;
}

bool shows_prompt(const window_text& text) {
    for (int row = 0; row < text.row_count; ++row)
        if (text.rows[row].find(close_window_prompt) != std::string::npos) return true;
    return false;
}

void type_a_key(HANDLE input) {
    INPUT_RECORD key[2] = {};
    for (int i = 0; i < 2; ++i) {
        key[i].EventType = KEY_EVENT;
        key[i].Event.KeyEvent.bKeyDown = i == 0;
        key[i].Event.KeyEvent.wRepeatCount = 1;
        key[i].Event.KeyEvent.wVirtualKeyCode = 'X';
        key[i].Event.KeyEvent.wVirtualScanCode = 0x2D;
        key[i].Event.KeyEvent.uChar.UnicodeChar = L'x';
    }
    DWORD written;
    WriteConsoleInputW(input, key, 2, &written);
}

}  // namespace

int main() {
    const wchar_t* line = GetCommandLineW();
    next_word(line);  // this program
    const std::wstring report_name = next_word(line);
    const std::wstring started_name = next_word(line);
    const std::wstring attached_name = next_word(line);
    const std::wstring mode = next_word(line);
    std::FILE* report = _wfopen(report_name.c_str(), L"w");
    if (report == nullptr) return 1;

    std::wstring command(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = mode == L"hidden" ? SW_HIDE : SW_SHOWNORMAL;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output_file = INVALID_HANDLE_VALUE;
    if (mode == L"output-in-file") {
        output_file = CreateFileW(L"STDOUT.TXT", GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdOutput = output_file;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, output_file != INVALID_HANDLE_VALUE,
                        CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process)) {
        std::fprintf(report, "not started: error %lu\n", GetLastError());
        std::fclose(report);
        return 0;
    }
    CloseHandle(process.hThread);
    if (output_file != INVALID_HANDLE_VALUE) CloseHandle(output_file);

    const DWORD start = GetTickCount();
    auto in_time = [&] { return GetTickCount() - start < limit_ms; };
    while (!exists(started_name) && !has_ended(process.hProcess) && in_time()) Sleep(poll_ms);
    FreeConsole();
    bool attached = false;
    while (!(attached = AttachConsole(process.dwProcessId) != 0) && !has_ended(process.hProcess) &&
           in_time())
        Sleep(poll_ms);
    HANDLE output = open_console(L"CONOUT$");
    HANDLE input = open_console(L"CONIN$");
    // Made attached or not, so that nothing waits for it for ever.
    HANDLE mark = CreateFileW(attached_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);

    // The window as it is once the prompt is on it, or once the program
    // has ended (this program keeps the console).
    window_text text;
    const char* seen = attached ? "neither" : "ended";
    int failed_reads = 0;
    DWORD read_error = 0;
    while (attached && in_time()) {
        const bool ended = has_ended(process.hProcess);
        if (!read_window(output, &text)) {
            // The console's handle is opened again: one that Wine failed to
            // open, or that went bad, would otherwise fail every reading.
            ++failed_reads;
            read_error = GetLastError();
            if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
            output = open_console(L"CONOUT$");
        } else {
            if (shows_prompt(text)) {
                // Read row by row, the rows above may have been read before
                // the program drew them: read again, now that it waits.
                read_window(output, &text);
                seen = "prompt";
                break;
            }
            if (ended) {
                seen = "ended";
                break;
            }
        }
        Sleep(poll_ms);
    }
    std::fprintf(report, "seen: %s\n", seen);
    for (int row = 0; row < text.row_count; ++row)
        std::fprintf(report, "row %d: %s\n", row + 1, text.rows[row].c_str());
    std::fprintf(report, "cursor: %d %d\n", text.cursor_row, text.cursor_column);
    if (failed_reads > 0)
        std::fprintf(report, "failed readings: %d, the last with error %lu\n", failed_reads,
                     read_error);

    if (!has_ended(process.hProcess)) {
        if (input == INVALID_HANDLE_VALUE) input = open_console(L"CONIN$");
        type_a_key(input);
        const bool ended = WaitForSingleObject(process.hProcess, limit_ms) == WAIT_OBJECT_0;
        std::fprintf(report, "after the key: %s\n", ended ? "ended" : "running");
    }
    DWORD exit_code;
    if (has_ended(process.hProcess) && GetExitCodeProcess(process.hProcess, &exit_code))
        std::fprintf(report, "exit code: %lu\n", exit_code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return std::fclose(report) == 0 ? 0 : 1;
}
