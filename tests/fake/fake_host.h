// A host behind the launcher's host interface, for running the whole program
// inside a test or a benchmark: files present or missing, errors, what a
// command does, keys, the free space, and the exit, all scripted and
// recorded.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"

namespace fake {

// What the screen layer handed over at one hand-over point.
struct terminal_update {
    screen_cell screen[screen_rows][screen_columns];
    bool changed[screen_rows][screen_columns];
    int cursor_row;
    int cursor_column;
    int below_output_row;  // screen_update::below_output_row
    std::string lines;  // the lines handed over
    // The text of a screen row between two columns, inclusive; cells never
    // written show as '.'.
    std::string row(int row, int first = 1, int last = screen_columns) const;
    // The same, with '.' also for every cell not marked to send.
    std::string changed_row(int row, int first = 1, int last = screen_columns) const;
};

struct host_state {
    // Names in the current directory, matched without regard to case: 0 for
    // present, otherwise the error number that the test of the name yields.
    std::map<std::string, int> files;
    // Names (in upper case) that are links or no plain files.
    std::set<std::string> not_plain;
    // Names (in upper case) of present files that are no whole WAD.
    std::set<std::string> not_whole;
    // Names (in upper case) whose removal fails, with its error number.
    std::map<std::string, int> removal_errors;
    int directory_error = 0;  // not 0: the directory cannot be written
    // How the installation lock stands: held by this launcher unless a test
    // says otherwise.
    lock_outcome lock = lock_held;
    // What happens in each slice that this launcher waits for the lock (the
    // other one's installation), given the slice's number from 1; may
    // change `lock` and the files. Set by a test.
    std::function<void(int)> on_lock_wait;
    int lock_slices = 0;  // how many slices it waited
    std::string lock_file = "INSTALL.LCK";  // what host_lock_file names
    // A request to end the program (a signal number) that arrives while a
    // command runs; set by on_command.
    int ending_signal = 0;
    long long free_bytes = 100LL * 1000 * 1000 * 1000;
    int free_space_error = 0;  // not 0: the query fails with this number
    // What running a command does: its exit status; the default succeeds
    // and does nothing.
    std::function<int(const std::string&)> on_command;
    // How every command comes out, when not that it ran.
    command_outcome outcome = command_ran;
    int command_error = 0;  // the error number of command_not_started
    // Whether the user broke the command off (Ctrl-C); set by on_command.
    bool broken_off = false;
    int key = 'y';
    // Ctrl-C at the key wait: the program ends there, as the hosts end it
    // (the exit code -2, "ended by 2").
    bool key_breaks = false;
    // Where the game left the terminal's cursor, and the terminal's height,
    // for host_row_below_command_output, which applies the hosts' rule to
    // them: 0 (the default) when the exit line does not share the terminal
    // with the game's output, -1 when the terminal did not say.
    int cursor_after_row = 0, cursor_after_column = 1;
    int terminal_rows = screen_rows;
    // Where the cursor stands at the start (host_cursor_start).
    int cursor_start_row = 1, cursor_start_column = 1;

    // Every call in order: "update", "exists NAME", "check NAME",
    // "remove NAME", "plain NAME", "writable", "lock", "lock waiting",
    // "unlock", "free space", "command LINE", "output NAME", "clean up",
    // "broken off?", "cursor", "key", "stdout TEXT", "exit CODE", "ended by N".
    std::vector<std::string> calls;
    std::vector<terminal_update> updates;  // one for each "update" call
    std::string standard_output;
};

host_state& host();

// Starts over: no files, plenty of space, nothing recorded, and the text
// screen in its starting state.
void reset();

void add_file(const std::string& name, int error_number = 0);

// Runs the program's main routine, or another part of it, until it ends
// the process; returns the exit code, or -N when signal N ended it.
int run_program(const std::function<void()>& body = nullptr);

// The calls of one kind, e.g. "command" or "exists", without the kind.
std::vector<std::string> calls_of(const std::string& kind);

// Where a call stands among all the calls: the index of its first or its
// last occurrence, or `absent` (larger than every index) when it was not made.
constexpr size_t absent = static_cast<size_t>(-1);
size_t first_call(const std::string& call);
size_t last_call(const std::string& call);

// The last hand-over before the first call of this text, e.g.
// "command DOOM2 ..." or "key"; throws std::out_of_range when there is none.
const terminal_update& update_before(const std::string& call);

// The lines of every hand-over so far, one after the other.
std::string all_lines();

// The text of a row of the layer's screen model now, as terminal_update::row.
std::string model_row(int row, int first = 1, int last = screen_columns);

}  // namespace fake
