#include "fake_host.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "installer/installer.h"
#include "screen/text_screen.h"

namespace fake {

namespace {

host_state state;

struct program_ended {
    int exit_code;
};

std::string upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

char shown(const screen_cell& cell) {
    return cell.known ? static_cast<char>(cell.character) : '.';
}

}  // namespace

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

std::string model_row(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column)
        text += shown(screen_cell_at(row, column));
    return text;
}

host_state& host() { return state; }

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

std::vector<std::string> calls_of(const std::string& kind) {
    std::vector<std::string> found;
    for (const std::string& call : state.calls) {
        if (call == kind)
            found.push_back("");
        else if (call.compare(0, kind.size() + 1, kind + " ") == 0)
            found.push_back(call.substr(kind.size() + 1));
    }
    return found;
}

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
    recorded.lines.assign(update.lines, static_cast<size_t>(update.lines_length));
}

void host_cursor_start(int* row, int* column) {
    *row = state.cursor_start_row;
    *column = state.cursor_start_column;
}

int host_file_exists(const char* name, int* error_number) {
    state.calls.push_back(std::string("exists ") + name);
    auto file = state.files.find(fake::upper(name));
    if (file == state.files.end()) {
        *error_number = 2;
        return 0;
    }
    if (file->second != 0) {
        *error_number = file->second;
        return 0;
    }
    return 1;
}

int host_remove_file(const char* name) {
    state.calls.push_back(std::string("remove ") + name);
    return state.files.erase(fake::upper(name)) > 0 ? 1 : 0;
}

int host_plain_file_or_absent(const char* name) {
    state.calls.push_back(std::string("plain ") + name);
    return state.not_plain.count(fake::upper(name)) > 0 ? 0 : 1;
}

int host_lock_installation(int wait) {
    state.calls.push_back(wait ? "lock waiting" : "lock");
    if (wait) state.locked_elsewhere = false;
    return state.locked_elsewhere ? 0 : 1;
}

void host_unlock_installation() { state.calls.push_back("unlock"); }

int host_free_disk_space(long long* free_bytes, int* error_number) {
    state.calls.push_back("free space");
    if (state.free_space_error != 0) {
        *error_number = state.free_space_error;
        return 0;
    }
    *free_bytes = state.free_bytes;
    return 1;
}

int run_command(const char* command_line) {
    state.calls.push_back(std::string("command ") + command_line);
    return state.on_command ? state.on_command(command_line) : 0;
}

void host_command_done() {
    state.calls.push_back("after command");
    if (state.ending_signal == 0) return;
    state.calls.push_back("ended by " + std::to_string(state.ending_signal));
    throw fake::program_ended{-state.ending_signal};
}

int wait_for_key() {
    state.calls.push_back("key");
    return state.key;
}

void host_write_standard_output(const char* text) {
    state.calls.push_back(std::string("stdout ") + text);
    state.standard_output += text;
}

void host_end_process(int exit_code) {
    state.calls.push_back("exit " + std::to_string(exit_code));
    throw fake::program_ended{exit_code};
}
