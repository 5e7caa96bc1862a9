// The model of a scenario (scenarios.h): the row played in-process against
// the fake host as a given host will play it, and the screens that host is
// to show at each hand-over, worked out from the model's cells the way a
// host sends them (the marked cells, the cursor) and a terminal prints (the
// game's lines, the exit line, scrolling at the bottom). The runners
// compare what their host showed with these pictures, and check the model
// against what the row says is to come of it.
#pragma once

#include <set>
#include <string>

#include "fake_host.h"
#include "scenarios.h"

namespace scenario {

// What a screen shows: a terminal of any size, or the DOS text screen.
struct picture {
    struct cell {
        unsigned char character = ' ';  // code page 437
        int attribute = -1;             // the DOS attribute; -1: the terminal's own colours
    };
    int rows = screen_rows, columns = screen_columns;
    std::vector<cell> cells;
    int cursor_row = 1, cursor_column = 1;
    // Written in the last column: the next character goes to the next row.
    bool wrap_pending = false;

    explicit picture(int rows = screen_rows, int columns = screen_columns);
    cell& at(int row, int column);
    const cell& at(int row, int column) const;
    // The characters of a row from FIRST to LAST inclusive, code page 437.
    std::string text(int row, int first, int last) const;
    // Text written at the cursor as a terminal writes it: '\n' takes the
    // cursor to the start of the next row ('\r' to the start of this one),
    // the bottom row scrolls, a full row wraps. The characters get the
    // terminal's own colours, or keep those of their cells.
    void print(const std::string& text, bool keep_attributes = false);
    // The same, each row it writes on blank from the end of its text on.
    void print_erasing_to_the_ends(const std::string& text);
    void new_line();
    void place_cursor(int row, int column);
    // What a host sends at a hand-over: the marked cells of the part of the
    // screen shown here, and the cursor's place.
    void lay_over_cells(const fake::terminal_update& update);
    void lay_over(const fake::terminal_update& update);
};

// The row's terminal before the launcher: the bytes a terminal is fed to
// show it, and its picture.
std::string terminal_prefill(const row& r);
picture terminal_before(const row& r);

// The moments at which a host's screen is compared with the model's.
enum moment { at_the_tool, at_the_key_wait, at_the_game, at_the_end };
constexpr int moments = 4;
const char* moment_name(int m);

struct model_start {
    picture before;  // the screen before the launcher
    int cursor_row = 1, cursor_column = 1;  // host_cursor_start
    long long free_bytes = 100LL * 1000 * 1000 * 1000;
};

struct model_run {
    fake::host_state host;  // what the fake host recorded
    int exit_code = 0;      // -N: ended by signal N
    bool reached[moments] = {};
    picture pictures[moments];
    bool ran_tool() const { return reached[at_the_tool]; }
};

// Plays the row on the fake host as host H plays it.
model_run play_model(const row& r, host h, const model_start& start);

// Checks the model against what the row says is to come of it. Every
// message begins with WHERE (the host and the row).
void check_model(const std::string& where, const row& r, host h, const model_run& m);

// The panel's rows that the row gives host H.
const std::vector<std::string>& panel_on(const row& r, host h);

// The names (in upper case) that the game directory holds afterwards: the
// row's own, NULL where the tool was to run or where it was before, and
// BALEM_FX.WAD where a whole one is to be left.
std::set<std::string> files_afterwards(const row& r, const model_run& m);

// The cells where ACTUAL differs from EXPECTED (character and attribute),
// at most ten, their count, and the cursor; "" when they are the same.
std::string differences(const picture& expected, const picture& actual);

// A DOS attribute as the messages show it.
std::string attribute_name(int attribute);

}  // namespace scenario
