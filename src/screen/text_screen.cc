#include "screen/text_screen.h"
#include "screen/text_screen_state.h"

namespace {

screen_cell screen[screen_rows][screen_columns];
// The cells to send at the next hand-over: each is marked where the program
// writes it, so the hosts need no copy of what they drew. Only known cells
// are marked.
bool changed[screen_rows][screen_columns];

struct {
    int top, left, bottom, right;
} window;

// What the program wrote since the last hand-over, as lines for a terminal
// that cannot place the cursor: the cells alone would lose what scrolled out
// of a window before the hand-over. Its size holds the longest stretch of
// the program's texts between two hand-overs with room to spare; past it
// the rest of the stretch is cut. A host that shows the cells alone keeps
// none (the DOS build, where every byte stays resident under the game).
#ifdef BALEMIRE_CELLS_ALONE
constexpr int lines_size = 2;
#else
constexpr int lines_size = 512;
#endif
char lines[lines_size];
int lines_length;
int line_start;      // where the unfinished line begins in lines
bool line_has_text;  // it holds more than blanks and line drawing

int row_in_window;
int column_in_window;
unsigned char attribute;  // of the next cell written

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

int window_width() { return window.right - window.left + 1; }
int window_height() { return window.bottom - window.top + 1; }

// Blanks and code page 437's shades, box-drawing and block glyphs: what a
// frame is made of.
bool is_text(unsigned char byte) { return byte != ' ' && (byte < 0xB0 || byte > 0xDF); }

void add_to_line(unsigned char byte) {
    // The last byte is kept for a line end.
    if (lines_length < lines_size - 1) lines[lines_length++] = static_cast<char>(byte);
    if (is_text(byte)) line_has_text = true;
}

// A line break ("\n") ends even an empty line; a placement of the text
// position ends only a line that holds something.
void end_line(bool line_break) {
    while (lines_length > line_start && lines[lines_length - 1] == ' ') --lines_length;
    const bool keep = line_has_text || (line_break && lines_length == line_start);
    if (!keep)
        lines_length = line_start;  // a frame, or nothing
    else if (lines_length < lines_size)
        lines[lines_length++] = '\n';
    line_start = lines_length;
    line_has_text = false;
}

// Moves the window's rows up by one; the new bottom row is blanks in the
// current colours. Every known cell of the window is sent again, changed
// or not, since a terminal cannot scroll a rectangle narrower than itself.
void scroll_window_up() {
    for (int row = window.top; row <= window.bottom; ++row) {
        for (int column = window.left; column <= window.right; ++column) {
            screen_cell& cell = screen[row - 1][column - 1];
            if (row < window.bottom)
                cell = screen[row][column - 1];
            else
                cell = screen_cell{' ', attribute, true};
            changed[row - 1][column - 1] = cell.known;
        }
    }
}

void next_row() {
    column_in_window = 1;
    if (row_in_window < window_height())
        ++row_in_window;
    else
        scroll_window_up();
}

// A cell written again as it was is not sent again.
void write_cell(int row, int column, unsigned char character) {
    screen_cell& cell = screen[row - 1][column - 1];
    if (cell.known && cell.character == character && cell.attribute == attribute) return;
    cell = screen_cell{character, attribute, true};
    changed[row - 1][column - 1] = true;
}

}  // namespace

void start_text_screen() {
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            screen[row][column] = screen_cell{' ', 0x07, false};
            changed[row][column] = false;
        }
    }
    lines_length = 0;
    line_start = 0;
    line_has_text = false;
    window = {1, 1, screen_rows, screen_columns};
    int start_row = 1, start_column = 1;
    host_cursor_start(&start_row, &start_column);
    row_in_window = clamp(start_row, 1, screen_rows);
    column_in_window = clamp(start_column, 1, screen_columns);
    attribute = 0x07;
}

void set_text_window(int top, int left, int bottom, int right) {
    end_line(false);
    if (top > bottom) {
        int swap = top;
        top = bottom;
        bottom = swap;
    }
    if (left > right) {
        int swap = left;
        left = right;
        right = swap;
    }
    window.top = clamp(top, 1, screen_rows);
    window.bottom = clamp(bottom, 1, screen_rows);
    window.left = clamp(left, 1, screen_columns);
    window.right = clamp(right, 1, screen_columns);
    row_in_window = 1;
    column_in_window = 1;
}

void set_text_position(int row, int column) {
    end_line(false);
    row_in_window = clamp(row, 1, window_height());
    column_in_window = clamp(column, 1, window_width());
}

void set_text_color(int color) {
    if (color < 0 || color > 31) color = 15;
    unsigned char blink = color >= 16 ? 0x80 : 0;
    attribute = static_cast<unsigned char>((attribute & 0x70) | blink | (color & 0x0F));
}

void set_background_color(long color) {
    attribute = static_cast<unsigned char>((attribute & 0x8F) | ((color & 7) << 4));
}

void output_text(const char* text) {
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text);
         *byte != 0; ++byte) {
        if (*byte == '\n') {
            end_line(true);
            next_row();
        } else if (*byte == '\r') {
            end_line(false);
            column_in_window = 1;
        } else {
            add_to_line(*byte);
            write_cell(text_row(), text_column(), *byte);
            if (column_in_window < window_width())
                ++column_in_window;
            else
                next_row();
        }
    }
}

void update_screen_below_output(int below_output_row) {
    // Whoever writes next (the tool, the game, the exit line) starts on a
    // line of its own, as on the screen, where each starts a row.
    end_line(false);
    host_update_terminal(screen_update{screen, changed, text_row(), text_column(), lines,
                                       lines_length, below_output_row});
    for (auto& row : changed)
        for (bool& cell : row) cell = false;
    lines_length = 0;
    line_start = 0;
}

void update_screen() { update_screen_below_output(0); }

const screen_cell& screen_cell_at(int row, int column) {
    return screen[row - 1][column - 1];
}

int text_row() { return window.top + row_in_window - 1; }
int text_column() { return window.left + column_in_window - 1; }
