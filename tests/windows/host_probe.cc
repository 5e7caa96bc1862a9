// Drives the host layer without the installer, for checks of a host on a
// real console. Each argument is one step:
//   box ROW COL ATTR   a 10x3 double-line box with "Hi" and U+263A inside
//   colors             every attribute 0x00-0xFF, 16 rows of 16 cells "Ab"
//   cell ROW COL CHAR ATTR  one cell, CHAR and ATTR in hexadecimal
//   repaint            every cell written so far, marked to send again
//   cursor ROW COL     the cursor's place for the next update
//   update             brings the console up to date
//   key                waits for a key and prints its code
//   sleep MS           waits MS milliseconds (keys typed meanwhile wait)
//   exists NAME        prints host_find_file's result and error number
//   check NAME         prints host_check_wad's result
//   remove NAME        prints host_remove_file's result and error number
//   disk               prints host_free_disk_space's result
//   run LINE           prints host_run_command's outcome and status
//   hold NAME          opens the folder NAME as an adapter holds its private
//                      directory, until the probe ends
//   lock               prints host_lock_installation(false)'s outcome
//   lock-waiting       prints host_lock_installation(true)'s outcome
//   unlock             host_unlock_installation()
//   print TEXT         host_write_standard_output(TEXT "\n")
//   placed             prints on standard error where the last print began
//                      on the console (console_exit_line_place), or "none"
//   exit CODE          host_end_process(CODE)

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <string>

#include "platform/host.h"
#include "platform/windows/console.h"

namespace {

// The probe's own screen, which it owns as the screen layer does: what it
// writes is marked to send at the next update.
screen_cell screen[screen_rows][screen_columns];
bool changed[screen_rows][screen_columns];
int cursor_row = 1, cursor_column = 1;

void put(int row, int column, unsigned char character, unsigned char attribute) {
    if (row < 1 || row > screen_rows || column < 1 || column > screen_columns) return;
    screen[row - 1][column - 1] = screen_cell{character, attribute, true};
    changed[row - 1][column - 1] = true;
}

void update() {
    host_update_terminal(screen_update{screen, changed, cursor_row, cursor_column, nullptr, 0, 0});
    for (auto& row : changed)
        for (bool& cell : row) cell = false;
}

void draw_box(int row, int column, unsigned char attribute) {
    const char* lines[3] = {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
                            "\xBA Hi \x01   \xBA", "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c)
            put(row + r, column + c, static_cast<unsigned char>(lines[r][c]), attribute);
}

void draw_colors() {
    for (int attribute = 0; attribute < 256; ++attribute) {
        int row = 1 + attribute / 16, column = 1 + (attribute % 16) * 3;
        put(row, column, 'A', static_cast<unsigned char>(attribute));
        put(row, column + 1, 'b', static_cast<unsigned char>(attribute));
    }
}

// One line on standard output through the host, as the program writes.
template <typename... Values>
void print(const char* format, Values... values) {
    char line[200];
    std::snprintf(line, sizeof line, format, values...);
    host_write_standard_output(line);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        auto number = [&](int base) {
            return i + 1 < argc ? static_cast<int>(std::strtol(argv[++i], nullptr, base)) : 0;
        };
        if (std::strcmp(step, "box") == 0) {
            int row = number(10), column = number(10), attribute = number(16);
            draw_box(row, column, static_cast<unsigned char>(attribute));
        } else if (std::strcmp(step, "colors") == 0) {
            draw_colors();
        } else if (std::strcmp(step, "cell") == 0) {
            int row = number(10), column = number(10);
            int character = number(16), attribute = number(16);
            put(row, column, static_cast<unsigned char>(character),
                static_cast<unsigned char>(attribute));
        } else if (std::strcmp(step, "repaint") == 0) {
            for (int row = 0; row < screen_rows; ++row)
                for (int column = 0; column < screen_columns; ++column)
                    changed[row][column] = screen[row][column].known;
        } else if (std::strcmp(step, "cursor") == 0) {
            cursor_row = number(10);
            cursor_column = number(10);
        } else if (std::strcmp(step, "update") == 0) {
            update();
        } else if (std::strcmp(step, "key") == 0) {
            print("key %d\n", host_wait_for_key());
        } else if (std::strcmp(step, "sleep") == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(number(10)));
        } else if (std::strcmp(step, "exists") == 0 && i + 1 < argc) {
            int error_number = 0;
            int found = host_find_file(argv[++i], &error_number);
            print("exists %d error %d\n", found, error_number);
        } else if (std::strcmp(step, "check") == 0 && i + 1 < argc) {
            print("check %d\n", static_cast<int>(host_check_wad(argv[++i])));
        } else if (std::strcmp(step, "remove") == 0 && i + 1 < argc) {
            int error_number = 0;
            int removal = host_remove_file(argv[++i], &error_number);
            print("remove %d error %d\n", removal, error_number);
        } else if (std::strcmp(step, "disk") == 0) {
            long long free_bytes = 0;
            int error_number = 0;
            bool ok = host_free_disk_space(&free_bytes, &error_number);
            if (ok)
                print("disk %lld bytes\n", free_bytes);
            else
                print("disk failed error %d\n", error_number);
        } else if (std::strcmp(step, "run") == 0 && i + 1 < argc) {
            command_result result = host_run_command(argv[++i], nullptr, nullptr);
            print("run %d status %d error %d\n", static_cast<int>(result.outcome), result.status,
                  result.error_number);
        } else if (std::strcmp(step, "hold") == 0 && i + 1 < argc) {
            const HANDLE held = CreateFileA(argv[++i], FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            print("hold %d\n", held != INVALID_HANDLE_VALUE ? 1 : 0);
        } else if (std::strcmp(step, "lock") == 0 || std::strcmp(step, "lock-waiting") == 0) {
            const bool wait = std::strcmp(step, "lock-waiting") == 0;
            print("%s %d\n", step, static_cast<int>(host_lock_installation(wait)));
        } else if (std::strcmp(step, "unlock") == 0) {
            host_unlock_installation();
        } else if (std::strcmp(step, "print") == 0 && i + 1 < argc) {
            host_write_standard_output((std::string(argv[++i]) + "\n").c_str());
        } else if (std::strcmp(step, "placed") == 0) {
            int row = 0, column = 0;
            if (console_exit_line_place(&row, &column))
                std::fprintf(stderr, "placed %d %d\n", row, column);
            else
                std::fprintf(stderr, "placed none\n");
        } else if (std::strcmp(step, "exit") == 0) {
            host_end_process(number(10));
        } else {
            std::fprintf(stderr, "host_probe: unknown step %s\n", step);
            return 2;
        }
    }
    return 0;
}
