/*
 * Stands in for the launcher's host by answering each host call from one scripted state and
 * appending a text for most of them to a single call list, in order. Screen hand-overs are also
 * copied whole, so a test can look back at the screen as it stood before a given call. Calls that
 * end the process throw instead, and run_program catches that and turns it into an exit code. A
 * test resets, scripts the state, runs the program and then queries the record.
 */
#include "fake_host.h"

#include <algorithm>

#include <cstring>
#include <stdexcept>

#include "common/ascii.h"
#include "installer/installer.h"
#include "platform/row_below_output.h"
#include "screen/text_screen.h"
#include "screen/text_screen_state.h"

namespace fake {

namespace {

// Shared by the host functions and the queries below. It is assigned over, not replaced, on reset,
// so a reference from host() stays good.
host_state state;

// Carries the exit code, negative for a signal, up to run_program. Thrown outside run_program,
// nothing here catches it.
struct program_ended {
    int exit_code;
};

std::string upper(std::string name) {
    for (char& c : name) c = ascii_upper(c);
    return name;
}

// A '.' in the result may be a cell never written or a real full stop.
char shown(const screen_cell& cell) {
    return cell.known ? static_cast<char>(cell.character) : '.';
}

}  // namespace

// Rows and columns count from 1 and both ends are included; the arrays count from 0.
std::string terminal_update::row(int row, int first, int last) const {
    std::string text;
    for (int column = first; column <= last; ++column)
        text += shown(screen[row - 1][column - 1]);
    return text;
}

std::string terminal_update::changed_row(int row, int first, int last) const {
    std::string text;
    for (int column = first; column <= last; ++column)
        text += changed[row - 1][column - 1] ? shown(screen[row - 1][column - 1]) : '.';
    return text;
}

// Reads the live screen model, so it also shows what has not been handed over yet.
std::string model_row(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column)
        text += shown(screen_cell_at(row, column));
    return text;
}

host_state& host() { return state; }

// Also drops the scripted callbacks, so a test sets them after this call.
void reset() {
    state = host_state{};
    start_text_screen();
}

void add_file(const std::string& name, int error_number) {
    state.files[upper(name)] = error_number;
}

int run_program(const std::function<void()>& body) {
    try {
        if (body)
            body();
        else
            main_routine();
    } catch (const program_ended& ended) {
        return ended.exit_code;
    }
    return -1;  // the program returned instead of ending the process
}

// The whole text must match: "key" finds "key", but "command" alone does not find "command LINE".
size_t first_call(const std::string& call) {
    const auto found = std::find(state.calls.begin(), state.calls.end(), call);
    return found == state.calls.end() ? absent : static_cast<size_t>(found - state.calls.begin());
}

// Searches backwards and converts to a forward index. With three calls and a match on the last,
// rend - found is 3, which gives index 2.
size_t last_call(const std::string& call) {
    const auto found = std::find(state.calls.rbegin(), state.calls.rend(), call);
    return found == state.calls.rend() ? absent
                                       : static_cast<size_t>(state.calls.rend() - found - 1);
}

std::vector<std::string> calls_of(const std::string& kind) {
    std::vector<std::string> found;
    for (const std::string& call : state.calls) {
        // A call without an argument yields an empty string. The blank after the kind keeps longer
        // words out: "lock" takes "lock waiting" as "waiting", but not "unlock".
        if (call == kind)
            found.push_back("");
        else if (call.compare(0, kind.size() + 1, kind + " ") == 0)
            found.push_back(call.substr(kind.size() + 1));
    }
    return found;
}

// Counts the "update" calls ahead of the first match; each has one entry in updates, in the same
// order. For "update", "update", "key", the count at "key" is 2 and the entry returned is number
// 1. A later hand-over may move the entries and leave the reference invalid.
const terminal_update& update_before(const std::string& call) {
    size_t updates = 0;
    for (const std::string& c : state.calls) {
        if (c == call) {
            if (updates == 0) break;
            return state.updates.at(updates - 1);
        }
        if (c == "update") ++updates;
    }
    throw std::out_of_range("no hand-over before \"" + call + "\"");
}

std::string all_lines() {
    std::string lines;
    for (const terminal_update& update : state.updates) lines += update.lines;
    return lines;
}

}  // namespace fake

using fake::state;

void host_update_terminal(const screen_update& update) {
    state.calls.push_back("update");
    state.updates.emplace_back();
    fake::terminal_update& recorded = state.updates.back();
    std::memcpy(recorded.screen, update.cells, sizeof recorded.screen);
    std::memcpy(recorded.changed, update.changed, sizeof recorded.changed);
    recorded.cursor_row = update.cursor_row;
    recorded.cursor_column = update.cursor_column;
    recorded.below_output_row = update.below_output_row;
    // Copied by length, so the text needs no terminator and outlives the caller's buffer.
    recorded.lines.assign(update.lines, static_cast<size_t>(update.lines_length));
}

void host_cursor_start(int* row, int* column) {
    *row = state.cursor_start_row;
    *column = state.cursor_start_column;
}

int host_row_below_command_output() {
    state.calls.push_back("cursor");
    if (state.cursor_after_row == 0) return 0;
    if (state.cursor_after_row < 0) return below_output_unknown;
    return row_below_output(state.cursor_after_row, state.cursor_after_column,
                            state.terminal_rows);
}

file_lookup host_find_file(const char* name, int* error_number) {
    state.calls.push_back(std::string("exists ") + name);
    auto file = state.files.find(fake::upper(name));
    if (file == state.files.end()) return file_absent;
    if (file->second == 0) return file_found;
    *error_number = file->second;
    // Error 2 reads as absence although the name is listed; other numbers are failures. The number
    // is passed out in both cases.
    return file->second == 2 ? file_absent : file_failed;
}

wad_state host_check_wad(const char* name) {
    state.calls.push_back(std::string("check ") + name);
    auto file = state.files.find(fake::upper(name));
    if (file == state.files.end() || file->second == 2) return wad_absent;
    // A file whose lookup is scripted to fail with anything but 2 counts as present but not whole.
    if (file->second != 0 || state.not_whole.count(file->first) > 0) return wad_not_whole;
    return wad_whole;
}

file_removal host_remove_file(const char* name, int* error_number) {
    state.calls.push_back(std::string("remove ") + name);
    auto failure = state.removal_errors.find(fake::upper(name));
    // Tested before anything is erased, so a failed removal leaves the file in place.
    if (failure != state.removal_errors.end()) {
        *error_number = failure->second;
        return removal_failed;
    }
    // Forgets the mark along with the file, so a file built later under the same name counts as
    // whole.
    state.not_whole.erase(fake::upper(name));
    return state.files.erase(fake::upper(name)) > 0 ? file_removed : nothing_to_remove;
}

bool host_plain_file_or_absent(const char* name) {
    state.calls.push_back(std::string("plain ") + name);
    return state.not_plain.count(fake::upper(name)) == 0;
}

bool host_directory_writable(int* error_number) {
    state.calls.push_back("writable");
    if (state.directory_error == 0) return true;
    *error_number = state.directory_error;
    return false;
}

lock_outcome host_lock_installation(bool wait) {
    state.calls.push_back(wait ? "lock waiting" : "lock");
    // One waiting call is one slice. The callback may change the lock, which is why the state is
    // read again for the return value.
    if (wait && state.lock != lock_not_a_file && state.lock != lock_held) {
        ++state.lock_slices;
        if (state.on_lock_wait) state.on_lock_wait(state.lock_slices);
    }
    return state.lock;
}

void host_unlock_installation() { state.calls.push_back("unlock"); }

const char* host_lock_file() { return state.lock_file.c_str(); }

bool host_free_disk_space(long long* free_bytes, int* error_number) {
    state.calls.push_back("free space");
    if (state.free_space_error != 0) {
        *error_number = state.free_space_error;
        return false;
    }
    *free_bytes = state.free_bytes;
    return true;
}

command_result host_run_command(const char* line, const char* output_file,
                                void (*clean_up)()) {
    state.calls.push_back(std::string("command ") + line);
    if (output_file) state.calls.push_back(std::string("output ") + output_file);
    // A command that did not run never reaches on_command, so it has no scripted effects.
    if (state.outcome != command_ran) return {state.outcome, 0, state.command_error};
    // Cleared before on_command, which may set it again, so an earlier command's break does not
    // carry over.
    state.broken_off = false;
    int status = state.on_command ? state.on_command(line) : 0;
    // Looked at after on_command, which can raise the signal. Clean-up runs before the throw, so
    // its own host calls are recorded between "clean up" and "ended by".
    if (state.ending_signal != 0) {
        if (clean_up) {
            state.calls.push_back("clean up");
            clean_up();
        }
        state.calls.push_back("ended by " + std::to_string(state.ending_signal));
        throw fake::program_ended{-state.ending_signal};
    }
    return {command_ran, status, 0};
}

bool host_command_broken_off() {
    state.calls.push_back("broken off?");
    return state.broken_off;
}

int host_wait_for_key() {
    state.calls.push_back("key");
    if (state.key_breaks) {
        state.calls.push_back("ended by 2");
        throw fake::program_ended{-2};
    }
    return state.key;
}

void host_write_standard_output(const char* text) {
    state.calls.push_back(std::string("stdout ") + text);
    state.standard_output += text;
}

void host_end_process(int exit_code) {
    // Recorded before the throw, so the exit is the last call in the list.
    state.calls.push_back("exit " + std::to_string(exit_code));
    throw fake::program_ended{exit_code};
}
