// The text screen on the user's terminal: the controlling terminal, never
// standard output, drawn with ANSI escape sequences from the screen layer's
// cells. Only the cells the layer marks as changed are sent, so what the
// terminal showed before the program stays visible around them.
//
// A terminal that cannot place the cursor (TERM unset, empty or "dumb": a
// shell buffer of an editor, a log) gets the texts the program wrote as
// plain lines instead, in order, with no escape sequence at all.

#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/posix/cursor_query.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_capabilities.h"
#include "platform/posix/write_fully.h"
#include "platform/row_below_output.h"

namespace {

constexpr char reset_attributes[] = "\x1b[0m";

int terminal_fd = -2;  // -2: not opened yet, -1: there is no terminal
bool utf8_glyphs;
bool true_color;
bool line_mode;
bool no_color;  // NO_COLOR: attributes without colours, blink kept

// The terminal's mode when the program started, given back at every
// hand-over: a command that left the terminal raw does not leave it so for
// the program's own output or for the user's shell afterwards.
termios mode_at_start;
bool have_mode_at_start;

// The last hand-over: the screen layer's own cells, which stay valid, and
// the cursor; from it the screen is drawn again when it was lost.
screen_update last_update;
bool have_last_update;

// What the terminal shows may differ from the last hand-over anywhere
// (terminal_screen_lost): the next one sends every known cell.
bool screen_lost;

// Where the cursor stood when the last command that wrote on the terminal
// had ended, as the terminal answered then.
bool cursor_asked;
cursor_query_result cursor_after_command;
int cursor_after_row, cursor_after_column;

// The part of the screen that the terminal showed at the last hand-over.
// Cells beyond it have not been sent, changed or not: a terminal that has
// grown since gets them now.
int drawn_rows, drawn_columns;

// DOS counts blue, green, cyan, red; ANSI counts red, green, yellow, blue.
const int ansi_color[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const unsigned vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void open_terminal() {
    const terminal_capabilities capabilities = terminal_capabilities_from_environment();
    utf8_glyphs = capabilities.utf8_glyphs;
    true_color = capabilities.true_color;
    line_mode = capabilities.line_mode;
    no_color = capabilities.no_color;
    terminal_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // Started with a standard stream closed, the terminal would take its
    // number, and what is meant for that stream (the exit line on standard
    // output) would land on the screen. Keep it above them.
    if (terminal_fd >= 0 && terminal_fd <= STDERR_FILENO) {
        int moved = fcntl(terminal_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(terminal_fd);
        terminal_fd = moved;
    }
}

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Only while the terminal is ours: a program started in the background
// takes the user's mode from the first moment it is in the foreground.
void give_back_mode_at_start() {
    termios now;
    if (!terminal_mode_is_ours(terminal_fd) || tcgetattr(terminal_fd, &now) != 0) return;
    if (!have_mode_at_start) {
        mode_at_start = now;
        have_mode_at_start = true;
        return;
    }
    if (same_mode(now, mode_at_start)) return;
    // From a background process group this would stop us with SIGTTOU.
    const ignored_signal stop = ignore_signal(SIGTTOU);
    tcsetattr(terminal_fd, TCSANOW, &mode_at_start);
    restore_signal(stop);
}

// What one hand-over sends, built here and written at once: escapes and
// glyphs appended as they come, numbers without printf. It is far larger
// than any screen of the program needs; were it ever full, what it holds
// is written first and it starts again.
char output[8192];
size_t output_length;

void flush_output() {
    write_fully(terminal_fd, output, output_length);
    output_length = 0;
}

void append_bytes(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (output_length == sizeof output) flush_output();
        output[output_length++] = bytes[i];
    }
}

void append_text(const char* text) { append_bytes(text, std::strlen(text)); }

void append_number(unsigned number) {
    char digits[10];  // the most that 32 bits take
    size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    append_bytes(digits + sizeof digits - count, count);
}

void append_rgb(const char* kind, unsigned rgb) {
    append_text(kind);
    append_number((rgb >> 16) & 0xFF);
    append_text(";");
    append_number((rgb >> 8) & 0xFF);
    append_text(";");
    append_number(rgb & 0xFF);
}

// What of a DOS attribute is shown: with NO_COLOR, the blink alone.
int shown_attribute(unsigned char attribute) { return no_color ? attribute & 0x80 : attribute; }

// One complete SGR for a DOS attribute. It starts from 0, so whatever an
// earlier program left set (bold, reverse, odd colours) does not leak in.
void append_attribute(unsigned char attribute) {
    const int text = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    append_text("\x1b[0");
    if (attribute & 0x80) append_text(";5");
    if (no_color) {
        // Only the blink, which is no colour.
    } else if (true_color) {
        append_rgb(";38;2;", vga_palette[text]);
        append_rgb(";48;2;", vga_palette[background]);
    } else {
        append_text(";");
        append_number(static_cast<unsigned>((text < 8 ? 30 : 90) + ansi_color[text & 7]));
        append_text(";");
        append_number(static_cast<unsigned>(40 + ansi_color[background]));
    }
    append_text("m");
}

void append_cursor_move(int row, int column) {
    append_text("\x1b[");
    append_number(static_cast<unsigned>(row));
    append_text(";");
    append_number(static_cast<unsigned>(column));
    append_text("H");
}

void append_glyph(unsigned char character) {
    if (utf8_glyphs) {
        char bytes[3];
        append_bytes(bytes, static_cast<size_t>(cp437_to_utf8(character, bytes)));
    } else {
        const char stand_in = cp437_ascii_stand_in(character);
        append_bytes(&stand_in, 1);
    }
}

void terminal_size(int* rows, int* columns) {
    winsize size{};
    if (ioctl(terminal_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        *rows = size.ws_row;
        *columns = size.ws_col;
    } else {
        *rows = screen_rows;
        *columns = screen_columns;
    }
}

int at_most(int value, int limit) { return value < limit ? value : limit; }

// The cursor under what a command printed: an absolute row, one past the
// last scrolling the terminal first, or, where the terminal did not say
// where its cursor was, the row under it, from where it was before this
// hand-over drew anything (saved with DECSC, given back with DECRC).
void append_cursor_below_output(const screen_update& update, int rows, int columns) {
    const unsigned column = static_cast<unsigned>(at_most(update.cursor_column, columns));
    if (update.below_output_row == below_output_unknown) {
        append_text("\x1b" "8\r\n\x1b[");
        append_number(column);
        append_text("G");
        return;
    }
    int row = update.below_output_row;
    if (row > rows) {
        append_cursor_move(rows, 1);
        append_text("\r\n");
        row = rows;
    }
    append_cursor_move(row, static_cast<int>(column));
}

// The lines written since the last hand-over, each byte as its glyph: the
// terminal's own line end and wrapping do the rest.
void write_lines(const screen_update& update) {
    output_length = 0;
    for (int i = 0; i < update.lines_length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(update.lines[i]);
        if (byte == '\n')
            append_text("\n");
        else
            append_glyph(byte);
    }
    flush_output();
}

// Sends the known cells that are marked, or every known one, of the part
// of the screen that the terminal shows, puts the cursor in its place and
// resets the attributes: one write.
void draw(const screen_update& update, bool every_cell) {
    int rows, columns;
    terminal_size(&rows, &columns);
    const int visible_rows = at_most(rows, screen_rows);
    const int visible_columns = at_most(columns, screen_columns);

    output_length = 0;
    if (update.below_output_row == below_output_unknown) append_text("\x1b" "7");
    // Where the terminal's cursor is known to be; 0 when unknown.
    int at_row = 0, at_column = 0;
    int attribute = -1;  // the attribute in force, -1 when unknown
    for (int row = 1; row <= visible_rows; ++row) {
        const screen_cell* const row_cells = update.cells[row - 1];
        const bool* const row_changed = update.changed[row - 1];
        // From this column on every known cell is sent, marked or not: all
        // of them when asked to, or beyond what the terminal showed before.
        const int all_from = every_cell || row > drawn_rows ? 1 : drawn_columns + 1;
        for (int column = 1; column <= visible_columns; ++column) {
            // The mask first: of an unchanged screen only it is read.
            if (column < all_from && !row_changed[column - 1]) continue;
            const screen_cell& cell = row_cells[column - 1];
            if (!cell.known) continue;
            if (row != at_row || column != at_column)
                append_cursor_move(row, column);
            if (attribute != shown_attribute(cell.attribute)) {
                append_attribute(cell.attribute);
                attribute = shown_attribute(cell.attribute);
            }
            append_glyph(cell.character);
            at_row = row;
            // In the last column the terminal holds the cursor there until
            // the next character, so its place is unknown.
            at_column = column < columns ? column + 1 : 0;
        }
    }
    drawn_rows = visible_rows;
    drawn_columns = visible_columns;
    if (update.below_output_row != 0)
        append_cursor_below_output(update, rows, columns);
    else
        append_cursor_move(at_most(update.cursor_row, rows), at_most(update.cursor_column, columns));
    append_text(reset_attributes);
    flush_output();
}

}  // namespace

void host_update_terminal(const screen_update& update) {
    if (terminal_fd == -2) open_terminal();
    if (terminal_fd < 0) return;
    give_back_mode_at_start();
    if (line_mode) {
        // Lines once written stay in the terminal's scrollback: nothing to
        // draw again later.
        write_lines(update);
        return;
    }
    last_update = update;
    last_update.lines = nullptr;  // valid for the call only
    last_update.lines_length = 0;
    last_update.below_output_row = 0;  // a redraw scrolls nothing
    have_last_update = true;
    draw(update, screen_lost);
    screen_lost = false;
}

// The terminal is opened at the start, before any file the installation
// opens: under a small limit of open files the screen then still shows
// what stops it.
void host_cursor_start(int* row, int* column) {
    if (terminal_fd == -2) open_terminal();
    *row = 1;
    *column = 1;
}

namespace {

// The exit line stands among the game's output only where standard output
// is the terminal the screen is drawn on: the controlling terminal, the
// only one whose session tcgetsid tells.
bool exit_line_shares_terminal() {
    return terminal_fd >= 0 && !line_mode && tcgetsid(STDOUT_FILENO) >= 0;
}

}  // namespace

// The terminal was asked as the game ended (terminal_after_command_output);
// asked now only where no command that wrote on it has run.
int host_row_below_command_output() {
    if (terminal_fd == -2) open_terminal();
    if (!exit_line_shares_terminal()) return 0;
    if (!cursor_asked)
        cursor_after_command = query_cursor(nullptr, &cursor_after_row, &cursor_after_column);
    cursor_asked = false;
    if (cursor_after_command != cursor_told) return below_output_unknown;
    int rows, columns;
    terminal_size(&rows, &columns);
    return row_below_output(cursor_after_row, cursor_after_column, rows);
}

bool terminal_mode_is_ours(int descriptor) {
    const int saved_errno = errno;
    const pid_t foreground = tcgetpgrp(descriptor);
    const bool ours = foreground < 0 ? errno == ENOTTY : foreground == getpgrp();
    errno = saved_errno;
    return ours;
}

void terminal_reset_attributes() {
    if (terminal_fd < 0 || line_mode) return;
    ssize_t ignored = write(terminal_fd, reset_attributes, sizeof reset_attributes - 1);
    (void)ignored;
}

void terminal_give_back_mode() {
    if (terminal_fd < 0) return;
    give_back_mode_at_start();
}

void terminal_give_back() {
    if (terminal_fd < 0) return;
    give_back_mode_at_start();
    terminal_reset_attributes();
}

// The question is asked at once, the reset in front of it: the cursor is
// where the command's output left it, and while the answer is awaited (up
// to two seconds) the colours are the user's already.
void terminal_after_command_output() {
    if (terminal_fd < 0) return;
    give_back_mode_at_start();
    cursor_asked = exit_line_shares_terminal();
    if (cursor_asked) {
        cursor_after_command =
            query_cursor(reset_attributes, &cursor_after_row, &cursor_after_column);
        if (cursor_after_command != cursor_not_asked) return;
    }
    terminal_reset_attributes();
}

void terminal_screen_lost() { screen_lost = true; }

void terminal_give_back_at_end() {
    if (terminal_fd < 0) return;
    if (!line_mode && have_last_update) {
        // Built here rather than in the output buffer, which the signal may
        // have interrupted in the middle of a hand-over.
        int rows, columns;
        terminal_size(&rows, &columns);
        const int row = at_most(ended_cursor_row, rows);
        const int column = at_most(ended_cursor_column, columns);
        char move[16] = "\x1b[";
        size_t length = 2;
        move[length++] = static_cast<char>('0' + row / 10 % 10);
        move[length++] = static_cast<char>('0' + row % 10);
        move[length++] = ';';
        move[length++] = static_cast<char>('0' + column / 10 % 10);
        move[length++] = static_cast<char>('0' + column % 10);
        move[length++] = 'H';
        write_fully(terminal_fd, move, length);
    }
    terminal_give_back();
}

void terminal_redraw() {
    if (terminal_fd < 0 || !have_last_update) return;
    draw(last_update, true);
}
