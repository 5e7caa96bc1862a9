// The ends of a run, written down once for the runners of every host: where
// the exit line stands after a game that printed on the terminal, and the
// panel that follows the sprite tool when it did not build BALEM_FX.WAD.
// Each case is data; a host's runner turns it into stand-ins of its own and
// reads the result back as a person would see it.
#pragma once

#include <string>

namespace expected {

// A game that prints "game line 1", "game line 2", ... on the terminal, the
// last one without a line end when last_line_open, in a terminal that
// showed older lines ("older line 1", ...) before the launcher started.
// Where the exit line and the game's last line stand on the screen at the
// end, once the exit line's own line end has scrolled what it scrolls.
struct game_output_case {
    const char* name;
    int rows, columns;
    int older_lines;
    int game_lines;
    bool last_line_open;
    bool terminal_answers;  // the terminal says where its cursor is
    int exit_row;           // the exit line, from column 10, alone on its row
    int last_game_row;      // 0 when the game printed nothing
};

inline std::string game_line(int number) { return "game line " + std::to_string(number); }
inline std::string older_line(int number) { return "older line " + std::to_string(number); }

// The game starts at row 21, column 1. What it printed above row 24, or to
// the start of row 24, leaves the exit line on row 24, column 10; output
// that reached further puts the exit line on the row under it, on a
// terminal of any height, and a terminal that does not say where its
// cursor is gets it on the row under the cursor, wherever that is.
constexpr game_output_case game_output_cases[] = {
    {"SilentGame80x25", 25, 80, 0, 0, false, true, 24, 0},
    {"ThreeLines80x25", 25, 80, 0, 3, false, true, 24, 23},
    {"ThirtyLines80x25", 25, 80, 0, 30, false, true, 24, 23},
    {"ThirtyLinesTheLastOpen80x25", 25, 80, 0, 30, true, true, 24, 23},
    {"FiveLines100x40", 40, 100, 0, 5, false, true, 26, 25},
    {"ThirtyLines100x40After30Older", 40, 100, 30, 30, false, true, 39, 38},
    {"FortyLines100x40After30Older", 40, 100, 30, 40, false, true, 39, 38},
    {"ThirtyLines120x30After30Older", 30, 120, 30, 30, false, true, 29, 28},
    {"FortyLines120x30After30Older", 30, 120, 30, 40, false, true, 29, 28},
    {"SilentGameOnATerminalThatDoesNotAnswer", 25, 80, 0, 0, false, false, 22, 0},
    {"ThirtyLinesOnATerminalThatDoesNotAnswer", 25, 80, 0, 30, false, false, 24, 22},
};

// What the sprite tool does in a case.
enum class tool_does {
    fail_talking_on_both_streams,  // a line on each stream, then status 2
    build_nothing,                 // status 0, no BALEM_FX.WAD
    get_broken_off,                // Ctrl-C while it builds
    meet_an_unwritable_directory,  // the game directory cannot be written
    meet_an_unwritable_null,       // NULL is there and cannot be written
};

// What a tool that talks on both streams says, each line on its own.
constexpr char tool_says_on_output[] = "the tool on its standard output";
constexpr char tool_says_on_error[] = "the tool on its standard error";

// The panel after the tool: its three rows, in the interior's 40 columns
// (row 18 to 20, from column 21). The game is not started, no key is
// waited for, and no BALEM_FX.WAD is left.
struct tool_end_case {
    const char* name;
    tool_does what;
    const char* panel[3];
};

constexpr tool_end_case tool_end_cases[] = {
    {"AToolThatFailsTalkingOnBothStreams",
     tool_does::fail_talking_on_both_streams,
     {"   !! The sprite tool failed with ", "      exit status 2 !!",
      "   Its messages are in the file NULL."}},
    {"AToolThatBuildsNothingWithStatus0",
     tool_does::build_nothing,
     {"   !! The sprite tool built no ", "      BALEM_FX.WAD !!",
      "   Its messages are in the file NULL."}},
    {"CtrlCWhileTheToolBuilds",
     tool_does::get_broken_off,
     {"   !! The installation was broken off;", "      nothing half-built is left !!", ""}},
    {"AGameDirectoryThatCannotBeWritten",
     tool_does::meet_an_unwritable_directory,
     {"   !! DOS error 13: this directory ", "      cannot be written !!", ""}},
    {"ANullThatCannotBeWritten",
     tool_does::meet_an_unwritable_null,
     {"   !! DOS error 13: the file NULL ", "      cannot be written !!", ""}},
};

}  // namespace expected
