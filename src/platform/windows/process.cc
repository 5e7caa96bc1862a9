#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/texts.h"
#include "platform/host.h"
#include "platform/windows/console.h"
#include "platform/windows/wine.h"

namespace {

bool exit_line_on_console = false;
int exit_line_row, exit_line_column;

// Whether the console goes when the program ends: the program has it
// alone, as one that Explorer starts for a double-click has, and its window
// is shown, so that someone can read it and press a key. Asked at the
// start, before the commands the program runs share the console. Started
// from cmd, PowerShell or Windows Terminal, the console is the shell's as
// well and stays; a hidden console has nobody to press a key; the one that
// Wine draws on a Unix terminal has a window that is never shown, and the
// terminal stays.
bool console_goes_with_the_program() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    const HWND window = GetConsoleWindow();
    return window != nullptr && IsWindowVisible(window);
}

const bool console_goes = console_goes_with_the_program();

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

void write_console(HANDLE console, const char* text) {
    DWORD written;
    WriteConsoleA(console, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The prompt goes on the row under the exit line, wherever that went (on
// the row under the cursor when standard output went elsewhere), and a key
// ends the wait. Keys typed before the prompt was shown were not meant for
// it and do not count.
void wait_before_the_console_goes() {
    HANDLE output = open_console(L"CONOUT$");
    HANDLE input = open_console(L"CONIN$");
    if (output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(output, &info) && info.dwCursorPosition.X != 0)
            write_console(output, "\r\n");
        FlushConsoleInputBuffer(input);
        write_console(output, close_window_prompt);
        console_wait_for_any_key(input);
        write_console(output, "\r\n");
    }
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
}

void write_piece(const char* text, size_t size) {
    std::fwrite(text, 1, size, stdout);
    std::fflush(stdout);
}

// Under Wine, blanks written to the console in the user's plain grey would
// go out as "erase to end of line" and wipe the rest of the row. The blanks
// go out with the mark that prevents it; the text between them goes out as
// it is, so that conhost sends the user's colours as the terminal's
// defaults before the first blank.
void write_marking_blanks(HANDLE console, const char* text) {
    while (*text != '\0') {
        bool blanks = *text == ' ';
        size_t size = blanks ? std::strspn(text, " ") : std::strcspn(text, " ");
        if (blanks)
            SetConsoleTextAttribute(console, wine_empty_attribute | wine_not_empty_mark);
        write_piece(text, size);
        if (blanks) SetConsoleTextAttribute(console, wine_empty_attribute);
        text += size;
    }
}

}  // namespace

// Standard output in the run-time's text mode, so "\n" goes out as "\r\n"
// as every DOS and Windows program writes it. Failures are ignored.
void host_write_standard_output(const char* text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool console = output != INVALID_HANDLE_VALUE && output != nullptr &&
                         GetConsoleScreenBufferInfo(output, &info);
    if (console) {
        exit_line_on_console = true;
        exit_line_row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
        exit_line_column = info.dwCursorPosition.X - info.srWindow.Left + 1;
    }
    if (running_under_wine() && console && info.wAttributes == wine_empty_attribute) {
        write_marking_blanks(output, text);
        return;
    }
    write_piece(text, std::strlen(text));
}

bool console_exit_line_place(int* row, int* column) {
    if (!exit_line_on_console) return false;
    *row = exit_line_row;
    *column = exit_line_column;
    return true;
}

void host_end_process(int exit_code) {
    if (console_goes) wait_before_the_console_goes();
    std::exit(exit_code);
}
