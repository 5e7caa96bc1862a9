// The host layer: every service of the machine that the launcher uses.
//
// The installer and the screen code call only these functions, and format
// their texts with common/format.h; they include no system header. Each
// host (src/platform/posix/, windows/, dos/) supplies one file per concept
// that implements them; the tests put a fake host behind the same
// declarations.
#pragma once

// --- The text screen -------------------------------------------------------

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// Where a host leaves the cursor when a signal, Ctrl-C or Ctrl-Break ends
// the program: the start of the exit line's row, below the welcome box and
// the problem panel, so that the next prompt overwrites neither. During or
// after the game, whose output the terminal shows, the POSIX host leaves
// the cursor where that output left it.
constexpr int ended_cursor_row = 24;
constexpr int ended_cursor_column = 1;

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
    // Not 0 only at the hand-over before the exit line, when the game's own
    // output on the terminal reached the exit line's row: the cursor goes to
    // column cursor_column of terminal row below_output_row instead, under
    // that output. The row is the terminal's own and may lie past the
    // screen's rows; one past the terminal's last row scrolls the terminal
    // up a row first. below_output_unknown: the row under the one the
    // cursor stands on, wherever that is (the terminal did not say).
    int below_output_row;
};
constexpr int below_output_unknown = -1;

// Brings the user's screen up to date: sends the changed cells, puts the cursor on
// (cursor_row, cursor_column) and leaves the attributes reset for whoever writes next.
void host_update_terminal(const screen_update& update);

// The terminal row that the exit line takes after the game, for the last
// hand-over's below_output_row. 0 for row 24, column 10 of the screen:
// where that covers nothing the game printed (its
// output ended above row 24 or at its start; the game printed nothing), or
// where the exit line does not share the terminal with the game's output
// (no terminal, standard output not on it, line mode, or DOS, whose game
// leaves a screen of its own). Otherwise the first row under the game's
// output, in the terminal as it is now, of any height; below_output_unknown
// when the terminal did not say where its cursor stands. A host may have
// learnt where the cursor stood as the command ended (the POSIX host asks
// the terminal then).
int host_row_below_command_output();

// Where the screen's cursor stands when the program starts, screen coordinates from 1;
// the text position starts there. Hosts that cannot tell give (1, 1).
void host_cursor_start(int* row, int* column);

// --- Files -----------------------------------------------------------------
//
// Names are looked up in the current directory without regard to case, as
// the DOS file system matches them. Where a result comes with an error
// number, it is the one the DOS run-time's table gives (the POSIX host: the
// errno of the call that failed).

enum file_lookup {
    file_found,   // an entry of that name is there, of any kind
    file_absent,  // no such name (error number 2 on DOS)
    file_failed,  // the system could not tell: *error_number says why
};
file_lookup host_find_file(const char* name, int* error_number);

enum wad_state {
    wad_whole,      // a regular file that is a whole sprite build
                    // (wad/wad_check.h): a PWAD whose header, directory and
                    // lumps lie inside it and whose sprite and flat markers
                    // pair up, which the game can load
    wad_not_whole,  // an entry of that name that is no whole sprite build
                    // (cut short, empty, no WAD or another kind of WAD, not
                    // a plain file, not readable)
    wad_absent,     // no entry of that name, or none the system could find
};
// Reads the header and the directory only, never the lumps' data.
wad_state host_check_wad(const char* name);

enum file_removal {
    file_removed,
    nothing_to_remove,  // no such name, or one that is a directory or a
                        // link: those are the user's and stay
    removal_failed,     // a regular file that could not be removed: *error_number
};
file_removal host_remove_file(const char* name, int* error_number);

// Whether a command interpreter's "> NAME" can only write a plain file of
// the current directory: true when there is no entry of that name (in any
// case) or it is a regular file with a single link; false for a symbolic or
// a hard link, a directory or anything else, which the redirection would
// follow, hang on or fail on.
bool host_plain_file_or_absent(const char* name);

// Whether files can be made in the current directory; false with
// *error_number when they cannot. Asked before the sprite tool runs. The
// POSIX host asks the system without writing anything; the Windows host
// judges by the installation lock's file, which it made or failed to make
// there; the DOS host makes a file of its own there and removes it.
bool host_directory_writable(int* error_number);

// The installation lock of the current directory: one launcher at a time
// makes an installation there. It ends with the process at the latest, and
// no command that the launcher runs holds it.
enum lock_outcome {
    lock_held,         // this launcher holds it, or the system has no such
                       // locks here (the launcher goes on without)
    lock_taken,        // a launcher that is running holds it
    lock_unopenable,   // a file of the lock's name that this user cannot
                       // open: another user's launcher may hold it, or one
                       // that was killed left it
    lock_not_a_file,   // the lock's name is a link, a directory, a FIFO or a
                       // device: no launcher made it, and none can take it
};
// How long host_lock_installation(true) waits for the lock at most.
constexpr int lock_wait_slice_milliseconds = 100;
// Tries to take the lock. With WAIT, and while it is taken or cannot be
// opened, it waits for it one slice at most and then says how it stands,
// so that the caller can look around between slices; a name that is no
// file is said at once.
lock_outcome host_lock_installation(bool wait);
// Gives the lock up, or stops waiting for it; what the lock needed in the
// game directory goes.
void host_unlock_installation();
// The name of the lock's file in the game directory, for a message.
const char* host_lock_file();

// --- Disk ------------------------------------------------------------------

// The bytes free on the drive that holds the current directory. Returns
// true with *free_bytes set, or false with *error_number set when the query
// failed.
bool host_free_disk_space(long long* free_bytes, int* error_number);

// --- Outside programs and keys ----------------------------------------------

enum command_outcome {
    command_ran,             // status: its exit status, 128 + N when signal N ended it
    command_not_started,     // the command interpreter could not be started:
                             // error_number says why
    command_output_refused,  // the output file is a link or no plain file
                             // after all (it changed since it was checked);
                             // nothing was started
    command_dos_program,     // what the line would start is a 16-bit DOS
                             // program (an MZ image without a PE header)
                             // that this system cannot run, and nothing
                             // stands in for it; nothing was started. Only
                             // the Windows host gives it.
    command_output_unwritable,  // the output file could not be opened or
                                // made for writing: error_number says why;
                                // nothing was started
};
struct command_result {
    command_outcome outcome;
    int status;
    int error_number;
};

// Runs one command line through the system's command interpreter in the
// current directory and waits for it.
//
// OUTPUT_FILE, when not null, is the name that the line's last words
// "> NAME" send the command's standard output to, in the current directory.
// The POSIX and Windows hosts open the file themselves, refusing a link or
// a file that is not plain, make it the command's standard output and its
// standard error too (so that the interpreter's and the tool's messages go
// there, not over the screen), and give the interpreter the line without
// those words. The DOS host passes the line on whole: its interpreter opens
// the file by name.
//
// A request to end the program that arrives while the command runs (a
// hang-up, a termination request, a console that is closed) is passed on to
// the command. When the command has ended after such a request, the host
// calls CLEAN_UP (when not null), gives the terminal back and ends the
// process as the request asks; host_run_command then does not return.
command_result host_run_command(const char* line, const char* output_file,
                                void (*clean_up)());

// Whether the user broke the last command off from the keyboard while it
// ran (Ctrl-C, Ctrl-Break; on POSIX an interrupt or quit signal ended it).
// Asked only when the command failed or left no whole file: the Windows
// host gives a console event that reaches the launcher later than the
// command a moment to arrive.
bool host_command_broken_off();

// What host_wait_for_key gives back when standard input ended or failed.
constexpr int host_no_key = -1;

// Waits for one key on standard input, without echo, and returns its first
// byte (a key with a two-part code is read whole), or host_no_key. Ctrl-C
// and Ctrl-Break end the program there, with the terminal given back and
// the cursor on (ended_cursor_row, ended_cursor_column).
int host_wait_for_key();

// --- The process -------------------------------------------------------------

// Writes text to standard output and flushes it; a failure to write changes
// nothing else.
void host_write_standard_output(const char* text);

// Ends the process with this exit code. The Windows host first waits for a
// key when the console's window goes with the process (one started with a
// double-click), so that what the window shows can be read.
[[noreturn]] void host_end_process(int exit_code);
