#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/windows/console.h"
#include "platform/windows/wine.h"

namespace {

bool exit_line_on_console = false;
int exit_line_row, exit_line_column;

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

void host_end_process(int exit_code) { std::exit(exit_code); }
