// The host layer: every service of the machine that the launcher uses.
//
// The installer and the screen code call only these functions and include no
// system header. Each host (src/platform/posix/, ...) supplies one file per
// concept that implements them; the tests put a fake host behind the same
// declarations.
#pragma once

// --- The text screen -------------------------------------------------------

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// One character cell of the 80x25 colour text screen.
struct screen_cell {
    unsigned char character;  // code page 437
    unsigned char attribute;  // bits 0-3 text colour, 4-6 background, 7 blink
    bool known;               // false: never written; the host leaves what was there
};

// What the screen layer hands the host at each hand-over point. Read-only:
// the screen layer owns the cells, and they stay valid (static storage) after the
// call, so a host may keep the pointer to draw the whole screen again later
// (after SIGCONT or a resize), from the cells that are known.
struct screen_update {
    const screen_cell (*cells)[screen_columns];  // cells[row - 1][column - 1]
    const bool (*changed)[screen_columns];       // to send: changed since the last
                                                 // hand-over, or repainted by a scroll
    int cursor_row, cursor_column;               // screen coordinates from 1
    // What the program wrote since the last hand-over, as plain lines for a
    // terminal that cannot place the cursor: code page 437 bytes, each line
    // ended by '\n'. A line ends at "\n" or "\r", wherever the program places
    // the text position and at the hand-over, not where the window wraps it.
    // Frames (lines of nothing but line-drawing glyphs and blanks) and
    // trailing blanks are left out. Valid for this call only.
    const char* lines;
    int lines_length;
};

// Brings the user's screen up to date: sends the changed cells, puts the cursor on
// (cursor_row, cursor_column) and leaves the attributes reset for whoever writes next.
void host_update_terminal(const screen_update& update);

// Where the screen's cursor stands when the program starts, screen coordinates from 1;
// the text position starts there. Hosts that cannot tell give (1, 1).
void host_cursor_start(int* row, int* column);

// --- Files -----------------------------------------------------------------

// Whether an entry of this name is in the current directory, matched without
// regard to case. Returns 1 when it is; otherwise 0, with *error_number set:
// 2 when the name is not there, anything else for a failure to look.
int host_file_exists(const char* name, int* error_number);

// Removes the regular file of this name from the current directory, matched
// as host_file_exists matches; never a directory or a symbolic link. Returns
// 1 when it removed one, 0 otherwise.
int host_remove_file(const char* name);

// Whether the command interpreter's "> NAME" can only write a plain file of
// the current directory: 1 when there is no entry of that name (in any case)
// or it is a regular file with a single link; 0 when it is a symbolic or a
// hard link, a directory or anything else, which the redirection would
// follow or fail on.
int host_plain_file_or_absent(const char* name);

// The installation lock of the current directory: one launcher at a time
// checks for an installation and makes it. Returns 1 when it is held, and
// also when this file system has no such locks (the launcher goes on
// without); 0 when another launcher holds it and wait is 0. With wait 1 it
// waits for it. The lock ends with the process at the latest, and no
// command that the launcher runs holds it.
int host_lock_installation(int wait);
void host_unlock_installation();

// --- Disk ------------------------------------------------------------------

// The bytes free on the drive that holds the current directory. Returns 1 with
// *free_bytes set, or 0 with *error_number set when the query failed.
int host_free_disk_space(long long* free_bytes, int* error_number);

// --- Outside programs and keys ----------------------------------------------

// Runs one command line through the system's command interpreter in the
// current directory and waits for it. Returns its exit status, 128 + the
// signal number when a signal ended it, or -1 when nothing could be started.
// A request to end the program that arrives meanwhile (a hang-up, a
// termination signal) is passed on to the command and kept for
// host_command_done.
int run_command(const char* command_line);

// Called after every run_command, once the caller has cleaned up after the
// command: ends the process, with the terminal given back, as a request to
// end it that arrived while the command ran or since asks. Otherwise
// returns, and such requests act as usual again.
void host_command_done();

// Waits for one key on standard input, without echo. Returns the key's first
// byte, or -1 when standard input ended or failed.
int wait_for_key();

// --- The process -------------------------------------------------------------

// Writes text to standard output and flushes it; a failure to write changes
// nothing else.
void host_write_standard_output(const char* text);

// Ends the process with this exit code.
[[noreturn]] void host_end_process(int exit_code);
