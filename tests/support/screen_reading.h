// Small helpers for tests that read the launcher's screen back from the
// terminal emulator.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "expected_screens.h"
#include "read_file.h"
#include "terminal_session.h"

namespace screen_reading {

using harness::read_file;

// The cells of one row as UTF-8 text, columns first to last inclusive.
inline std::string cells(const harness::Session& s, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += s.cell(row, column).text;
    return text;
}

using expected::pad;
using expected::panel;

inline std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// How often needle stands in haystack, overlaps included.
inline size_t count(const std::string& haystack, const std::string& needle) {
    size_t found = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++found;
    return found;
}

// At the key wait: the prompt is out and the terminal reads one key at a
// time without echo (the prompt is drawn before the mode is set).
inline bool waits_for_a_key(const harness::Session& s) {
    return s.output().find(expected::press_key) != std::string::npos &&
           harness::in_key_mode(s.terminal_mode());
}

inline bool exited_with(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// The screen of a run in a directory without the add-on's files, on any
// host: the welcome box announcing the installation, the panel naming
// BALEMIRE.WAD, and the exit line on row 24 from column 10.
inline void expect_welcome_and_missing_file_panel(const harness::Session& s) {
    EXPECT_EQ(cells(s, 5, 20, 61), "╔══════ The BALEMIRE for DOOM ][ ════════╗") << s.describe();
    EXPECT_EQ(cells(s, 7, 20, 61), "║ " + pad("Checking for prior installations..", 39) + "║");
    EXPECT_EQ(cells(s, 8, 22, 58), pad("Can't find BALEM_FX.WAD in current "));
    EXPECT_EQ(cells(s, 9, 22, 58), "directory.  Attempting installation..");
    EXPECT_EQ(cells(s, 15, 20, 61), "╚" + repeated("═", 40) + "╝");
    EXPECT_EQ(cells(s, 17, 20, 61), "╔═══════════ The problem is: ════════════╗");
    EXPECT_EQ(cells(s, 18, 20, 61), "║" + panel("   !! Can't find BALEMIRE.WAD ") + "║");
    EXPECT_EQ(cells(s, 19, 20, 61), "║" + panel("      in the current directory !!") + "║");
    EXPECT_EQ(cells(s, 20, 20, 61), "║" + panel("") + "║");
    EXPECT_EQ(cells(s, 21, 20, 61), "╚" + repeated("═", 40) + "╝");
    EXPECT_EQ(s.row_text(24).substr(9, 37), expected::exit_line)
        << "at the cursor the program left";
    EXPECT_EQ(s.cursor_row(), 25) << "the exit line's line end";
    EXPECT_EQ(s.cursor_column(), 1);
}

}  // namespace screen_reading
