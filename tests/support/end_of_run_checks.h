// What the runners of every host check at the end of a run, for the cases
// of end_of_run_cases.h, on the terminal read back through the emulator.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "end_of_run_cases.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace end_of_run {

// The terminal's older lines, each with its line end, as a shell leaves them.
inline std::string older_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += expected::older_line(i) + "\r\n";
    return text;
}

// Every line of the game's still on the screen whole on its row; the exit
// line alone on its row, once; the cursor, where the prompt comes, at the
// start of the row under it. (The screen only: Wine's conhost sends text
// a character at a time among its own sequences.)
inline void expect_exit_line_under_the_game(const harness::Session& s,
                                            const expected::game_output_case& c) {
    EXPECT_EQ(screen_reading::count(s.screen_text(), expected::exit_line), 1u) << s.describe();
    EXPECT_EQ(s.row_text(c.exit_row),
              std::string(9, ' ') + expected::exit_line + std::string(c.columns - 46, ' '))
        << "the exit line alone on its row\n" << s.describe();
    EXPECT_EQ(s.cursor_row(), c.exit_row + 1) << "the prompt's row";
    EXPECT_EQ(s.cursor_column(), 1);
    for (int i = c.game_lines; i >= 1; --i) {
        const std::string line = expected::game_line(i);
        const int row = c.last_game_row - (c.game_lines - i);
        if (row < 1) continue;  // scrolled off the top
        EXPECT_EQ(s.row_text(row).substr(0, line.size()), line) << "row " << row << "\n"
                                                                << s.describe();
    }
}

// The panel's three rows; the box above it as the tool found it, its frame
// whole and nothing of the tool's on it.
inline void expect_tool_end_panel(const harness::Session& s, const expected::tool_end_case& c) {
    using screen_reading::cells;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cells(s, 18 + i, 21, 60), screen_reading::panel(c.panel[i]))
            << "row " << 18 + i << "\n" << s.describe();
    EXPECT_EQ(s.output().find(expected::press_key), std::string::npos) << "no key wait";
    EXPECT_EQ(s.output().find("Addition of sprites"), std::string::npos);
    for (int row = 6; row <= 14; ++row) {
        EXPECT_EQ(cells(s, row, 20, 20), "║") << "row " << row << "\n" << s.describe();
        EXPECT_EQ(cells(s, row, 61, 61), "║") << "row " << row;
    }
    if (c.what != expected::tool_does::meet_an_unwritable_directory) {
        EXPECT_EQ(cells(s, 13, 22, 58), "Installing SPRITES, patience please..")
            << "the window as the tool found it";
    }
    EXPECT_EQ(s.screen_text().find("the tool on"), std::string::npos) << s.describe();
}

}  // namespace end_of_run
