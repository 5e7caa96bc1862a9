// The text screen on the console the program runs in: CONOUT$, never
// standard output, so that standard output carries only the exit line.
// Cells go into the console's screen buffer with WriteConsoleOutputW, which
// leaves the console's own attributes for later output untouched. Only the
// cells the screen layer marks as changed are written, so what the console
// showed before the program stays visible around them.
//
// Under Wine the console is drawn on a Unix terminal by Wine's conhost,
// which turns the buffer into escape sequences. Three habits of it need
// help; Windows itself has none of them, so the help is given under Wine
// only:
//  - A blank in light grey on black (attribute 7) followed by such blanks
//    to the end of the row goes out as "erase to end of line", which would
//    wipe what the terminal showed right of the cell. Attribute 7 goes out
//    with wine_not_empty_mark added (see wine.h); process.cc does the same
//    for the blanks of standard output.
//  - A change of text colour to light grey goes out as "\e[m" alone, which
//    also drops the background when that stays the same. Such a cell is
//    first written in light grey on black, then in its own colours, so that
//    conhost sends the background after all. And a change from light grey
//    on a colour to plain light grey sends nothing, so that whatever is
//    written next in the user's colours (the exit line, a command's output)
//    would show on that colour: an update that ends in light grey on a
//    colour writes once more a cell already shown (a known cell in the
//    window) whose text is not grey.
//  - Conhost starts out taking the terminal's cursor for the top-left
//    corner, wherever it really is, and until the first cell is written it
//    moves the cursor with newlines, which scroll the terminal. Moves within
//    the top row or to the second go out relative to the cursor too; other
//    moves go out absolute and set conhost right. So the first cells
//    written are on the third row or below where there are any, and the
//    cursor is placed only once a cell is written.

#include <windows.h>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/row_below_output.h"
#include "platform/windows/console.h"
#include "platform/windows/wine.h"

namespace {

bool opened = false;
HANDLE console = INVALID_HANDLE_VALUE;
// The last hand-over, whose cells stay valid, for drawing the screen again.
screen_update last_update;
bool have_last_update = false;
bool under_wine = false;
bool drawn_any = false;
// The part of the screen that the console's window showed at the last
// hand-over. Cells beyond it have not been written, changed or not: a
// window that has grown since gets them now.
int drawn_rows, drawn_columns;

constexpr WORD plain_grey = wine_empty_attribute;
constexpr WORD not_empty_mark = wine_not_empty_mark;
constexpr int first_wine_safe_row = 2;  // from 0

void open_console() {
    opened = true;
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    under_wine = running_under_wine();
}

// The console's attribute bits are the DOS ones, except that bit 7 is the
// background's intensity there, not blink: a blinking cell shows steady.
WORD console_attribute(unsigned char attribute) {
    WORD colours = attribute & 0x7F;
    if (under_wine && colours == plain_grey) colours |= not_empty_mark;
    return colours;
}

// Whether Wine's conhost, having last sent `before` (-1: not known), would
// lose the background on its way to `after`: a change to light grey text
// on an unchanged background other than black.
bool wine_would_drop_background(int before, WORD after) {
    if ((after & 0x0F) != 7 || (after & 0x70) == 0) return false;
    return before < 0 || ((before & 0x0F) != 7 && (before & 0x70) == (after & 0x70));
}

// Gathers the cells of one row that lie side by side and writes them with
// one call, in the order conhost sends them on.
class cell_writer {
public:
    explicit cell_writer(const SMALL_RECT& window) : window(window) {}

    void start_row(int screen_row) {
        flush();
        row = screen_row;
    }

    void flush() {
        if (count == 0) return;
        COORD size{static_cast<SHORT>(count), 1};
        COORD from{0, 0};
        SMALL_RECT target{static_cast<SHORT>(window.Left + first),
                          static_cast<SHORT>(window.Top + row),
                          static_cast<SHORT>(window.Left + first + count - 1),
                          static_cast<SHORT>(window.Top + row)};
        WriteConsoleOutputW(console, cells, size, from, &target);
        drawn_any = true;
        first = -1;
        count = 0;
    }

    void add(int column, WCHAR glyph, WORD attribute) {
        // Written once in plain grey on its own, the cell then goes out with
        // its background.
        if (under_wine && wine_would_drop_background(conhost_attribute, attribute)) {
            flush();
            add_plain(column, glyph, plain_grey | not_empty_mark);
            flush();
        }
        add_plain(column, glyph, attribute);
    }

    int last_attribute() const { return conhost_attribute; }

private:
    const SMALL_RECT& window;
    int row = 0;     // from 0
    int first = -1;  // the column of cells[0], -1 while there is none
    int count = 0;
    CHAR_INFO cells[screen_columns];
    int conhost_attribute = -1;  // what Wine's conhost last sent, -1: unknown

    void add_plain(int column, WCHAR glyph, WORD attribute) {
        if (first >= 0 && column != first + count) flush();
        if (first < 0) first = column;
        cells[count].Char.UnicodeChar = glyph;
        cells[count].Attributes = attribute;
        ++count;
        conhost_attribute = attribute;
    }
};

// Whether conhost, having sent this last, would leave its background
// under the user's plain grey text written next.
bool leaves_colour_behind(int attribute) {
    return attribute >= 0 && (attribute & 0x0F) == 7 && (attribute & 0x70) != 0;
}

// Writes again, as it is shown, the last cell on the screen whose text is
// not light grey, so that conhost last sent a colour other than grey. Every
// known cell in the window has been written by the end of an update.
void write_again_a_cell_not_in_grey(cell_writer& writer, const screen_update& update,
                                    int rows, int columns) {
    for (int row = rows - 1; row >= 0; --row) {
        for (int column = columns - 1; column >= 0; --column) {
            const screen_cell& shown = update.cells[row][column];
            if (!shown.known || (shown.attribute & 0x0F) == 7) continue;
            writer.start_row(row);
            writer.add(column, static_cast<WCHAR>(cp437_code_point(shown.character)),
                       console_attribute(shown.attribute));
            writer.flush();
            return;
        }
    }
}

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// The cursor's place under what the game printed: a row of the window, or
// one past its last, for which the console scrolls a row first (the line
// end written at the bottom moves the window, or on Wine the terminal, on
// by one); below_output_unknown, the row under the cursor.
COORD place_below_output(const screen_update& update, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const SMALL_RECT& window = info.srWindow;
    const int rows = window.Bottom - window.Top + 1;
    const int columns = window.Right - window.Left + 1;
    int row = update.below_output_row;
    if (row == below_output_unknown) row = info.dwCursorPosition.Y - window.Top + 2;
    SHORT top = window.Top;
    if (row > rows) {
        SetConsoleCursorPosition(console, COORD{window.Left, window.Bottom});
        DWORD written = 0;
        WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO moved;
        if (GetConsoleScreenBufferInfo(console, &moved)) top = moved.srWindow.Top;
        row = rows;
    }
    return COORD{static_cast<SHORT>(window.Left + clamp(update.cursor_column, 1, columns) - 1),
                 static_cast<SHORT>(top + clamp(row, 1, rows) - 1)};
}

// Writes the marked cells, or every known one, of the part of the screen
// that the console's window shows, and puts the cursor in its place.
void draw(const screen_update& update, bool every_cell) {
    if (!opened) open_console();
    if (console == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return;

    const SMALL_RECT window = info.srWindow;
    const int rows = window.Bottom - window.Top + 1;
    const int columns = window.Right - window.Left + 1;
    const COORD cursor =
        update.below_output_row != 0
            ? place_below_output(update, info)
            : COORD{static_cast<SHORT>(window.Left + clamp(update.cursor_column, 1, columns) - 1),
                    static_cast<SHORT>(window.Top + clamp(update.cursor_row, 1, rows) - 1)};

    // The cursor goes first where it may, so that a console drawn on a
    // terminal sends it there once rather than after every row.
    bool placed = false;
    if (drawn_any || !under_wine) {
        SetConsoleCursorPosition(console, cursor);
        placed = true;
    }

    const int visible_rows = rows < screen_rows ? rows : screen_rows;
    const int visible_columns = columns < screen_columns ? columns : screen_columns;
    auto needs_drawing = [&](int row, int column) {
        if (!update.cells[row][column].known) return false;
        const bool newly_visible = row >= drawn_rows || column >= drawn_columns;
        return every_cell || update.changed[row][column] || newly_visible;
    };

    // The row to start from; the rows above it follow after the last.
    int first_row = 0;
    if (under_wine && !drawn_any) {
        for (int row = first_wine_safe_row; row < visible_rows && first_row == 0; ++row)
            for (int column = 0; column < visible_columns; ++column)
                if (needs_drawing(row, column)) {
                    first_row = row;
                    break;
                }
    }

    cell_writer writer(window);
    for (int step = 0; step < visible_rows; ++step) {
        const int row = (first_row + step) % visible_rows;
        writer.start_row(row);
        for (int column = 0; column < visible_columns; ++column) {
            if (!needs_drawing(row, column)) continue;
            const screen_cell& cell = update.cells[row][column];
            writer.add(column, static_cast<WCHAR>(cp437_code_point(cell.character)),
                       console_attribute(cell.attribute));
        }
    }
    writer.flush();
    drawn_rows = visible_rows;
    drawn_columns = visible_columns;
    if (under_wine && leaves_colour_behind(writer.last_attribute()))
        write_again_a_cell_not_in_grey(writer, update, visible_rows, visible_columns);

    if (!placed && drawn_any) SetConsoleCursorPosition(console, cursor);
}

}  // namespace

void host_update_terminal(const screen_update& update) {
    last_update = update;
    last_update.lines = nullptr;  // valid for the call only
    last_update.lines_length = 0;
    last_update.below_output_row = 0;  // a redraw scrolls nothing
    have_last_update = true;
    draw(update, false);
}

void console_redraw() {
    if (have_last_update) draw(last_update, true);
}

// The console's cursor, in its window, is where the game's output ended;
// the exit line shares the console with it only where standard output is
// the console.
int host_row_below_command_output() {
    if (!opened) open_console();
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || output == nullptr ||
        !GetConsoleMode(output, &mode) || !GetConsoleScreenBufferInfo(console, &info))
        return 0;
    const SMALL_RECT& window = info.srWindow;
    const int rows = window.Bottom - window.Top + 1;
    const int row = clamp(info.dwCursorPosition.Y - window.Top + 1, 1, rows);
    const int column = info.dwCursorPosition.X - window.Left + 1;
    return row_below_output(row, column, rows);
}

void host_cursor_start(int* row, int* column) {
    *row = 1;
    *column = 1;
}

void console_place_cursor(int row, int column) {
    if (!opened) open_console();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return;
    const SMALL_RECT& window = info.srWindow;
    const COORD at{
        static_cast<SHORT>(window.Left + clamp(column, 1, window.Right - window.Left + 1) - 1),
        static_cast<SHORT>(window.Top + clamp(row, 1, window.Bottom - window.Top + 1) - 1)};
    SetConsoleCursorPosition(console, at);
}
