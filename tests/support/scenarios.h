// The end-to-end scenarios, written once for the runners of every host: the
// in-process model (tests/core/scenario_test.cc), the POSIX pseudo-terminal
// (tests/end_to_end/scenario_test.cc), Wine through its console starter
// (tests/windows/wine_scenario_test.cc) and DOSBox 0.74 and DOSBox-X
// (tests/dos/dosbox_scenario_test.cc). A row is data: the game directory,
// what the stand-ins for the sprite tool and the game do, the key and when,
// the terminal, and what is to come of it. Each runner turns it into
// stand-ins of its own, plays it, and compares every screen at every
// hand-over cell by cell with the fake host's model of the same row
// (scenario_model.h). Where a host truly differs, or cannot make a case,
// the row says so in `differences`, with the reason.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "expected_screens.h"

namespace scenario {

// The hosts whose runners play the table.
enum host : unsigned { posix = 1, wine = 2, dosbox_074 = 4, dosbox_x = 8 };
constexpr unsigned dos_hosts = dosbox_074 | dosbox_x;
constexpr unsigned terminal_hosts = posix | wine;
constexpr unsigned every_host = terminal_hosts | dos_hosts;

inline const char* host_name(host h) {
    switch (h) {
        case posix: return "POSIX";
        case wine: return "Wine";
        case dosbox_074: return "DOSBox 0.74";
        case dosbox_x: return "DOSBox-X";
    }
    return "?";
}

// How each host shows what it is given, where hosts differ in every row.
struct host_ways {
    // Its stand-in game prints the row's lines on the screen. Not on DOS: a
    // DOS game leaves a screen of its own, and the exit line is written on
    // row 24, column 10 whatever it printed.
    bool game_prints;
    // Text written on the screen (the exit line) keeps the colours of its
    // cells, as DOS's teletype output does; a terminal writes it in its own.
    bool printing_keeps_attributes;
    // With standard output in a file the cursor goes where the exit line's
    // line end would take it on the screen (DOS, so that the next prompt
    // covers nothing); elsewhere it stays on row 24, column 10.
    bool exit_line_to_file_moves_cursor;
    // Blink is shown; the Windows console has none.
    bool blinks;
    // Light grey text is sent as the terminal's own colour (Wine's conhost).
    bool grey_as_terminals_own;
    // A row the game prints on loses what the terminal showed right of its
    // text: Wine's conhost draws the console's own buffer, which holds
    // blanks there, and erases to the end of the row.
    bool game_rows_erased_to_their_end;
};

inline host_ways ways_of(host h) {
    switch (h) {
        case posix: return {true, false, false, true, false, false};
        case wine: return {true, false, false, false, true, true};
        default: return {false, true, true, true, false, false};
    }
}

// What the stand-in game prints, and what a terminal showed before.
inline std::string game_line(int number) { return "game line " + std::to_string(number); }
inline std::string older_line(int number) { return "older line " + std::to_string(number); }

// What the stand-in tool says on its standard output first, and what a
// tool that fails says on each of its streams.
constexpr char tool_says[] = "stand-in sprite tool";
constexpr char tool_says_on_output[] = "the tool on its standard output";
constexpr char tool_says_on_error[] = "the tool on its standard error";

// The five files an installation needs, in the order they are looked for.
inline const std::vector<std::string>& installation_files() {
    static const std::vector<std::string> files = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                                   "DOOM2.EXE", "DOOM2.WAD"};
    return files;
}

// BALEM_FX.WAD as an earlier run left it.
enum class earlier_build {
    none,
    whole,   // the smallest sprite build (expected::whole_wad())
    broken,  // an empty file, as a power cut leaves one
};

// Whether the game directory can be written, and how not.
enum class directory {
    writable,
    not_the_users,        // another user's (mode 0755), the launcher run as this one
    mounted_read_only,    // a read-only mount of it
    null_not_the_users,   // writable, but NULL is another user's file (mode 0600)
};

// What the stand-in for the sprite tool does. Every one says a line on its
// standard output first ("stand-in sprite tool").
enum class tool_does {
    build,            // a whole BALEM_FX.WAD, status 0
    fail_halfway,     // 4 bytes of it, a line on each stream, status 2
    build_nothing,    // status 0 and no file
    build_not_whole,  // 4 bytes of it, status 0
    get_broken_off,   // 4 bytes of it, then Ctrl-C from the keyboard while it waits
};

// The key pressed at the key wait.
enum class key {
    y,
    ctrl_2,  // a NUL character; DOS: 0 and 03h, which DOS must not take for Ctrl-C
    ctrl_c,
};

// The tool's status as the launcher gets it, where the interpreter does not
// pass it on.
constexpr int status_as_the_tool_ends = -1000;

// How a host plays a row otherwise than the row says, or that it cannot
// make it; said with the reason.
struct difference {
    unsigned hosts = 0;
    std::string why;
    bool cannot_make = false;
    int status_seen = status_as_the_tool_ends;
    bool break_seen = true;          // the launcher can tell that the tool was broken off
    std::vector<std::string> panel;  // the panel there, when not the row's
};

struct row {
    std::string name;

    // --- The game directory before the run.
    std::vector<std::string> files = installation_files();
    earlier_build earlier = earlier_build::none;
    directory dir = directory::writable;

    // --- What the stand-ins do.
    tool_does tool = tool_does::build;
    key pressed = key::y;
    int game_lines = 1;  // "game line 1", "game line 2", ...
    bool last_line_open = false;  // the last of them without a line end

    // --- The terminal.
    int rows = 25, columns = 80;
    int older_lines = 0;        // "older line 1", ... with their line ends, before the launcher
    bool full_of_text = false;  // before the launcher: row 1 all 'a' to row 25 all 'y', the
                                // cursor at the start of row 25
    bool answers = true;        // the terminal says where its cursor is
    bool output_to_file = false;  // standard output to a file of its own

    // --- What is to come of it.
    // What the message window says first, as the first hand-over's lines
    // (trailing blanks left out) hold it.
    std::string says;
    bool tool_runs = true, waits_for_key = true, game_runs = true;
    std::vector<std::string> panel;  // its three rows, columns 21 to 60; none when empty
    bool whole_build_left = true;    // a whole BALEM_FX.WAD is there afterwards
    bool ends_by_break = false;      // Ctrl-C ends the program: no exit line
    // The terminal row the exit line starts on, from column 10 (wrapping at
    // the terminal's width), alone where the terminal showed nothing else,
    // with the prompt's cursor at the start of the row under it. With
    // standard output in a file, the row where it would have started, on
    // which the cursor is left; 0 after a break, which leaves the cursor at
    // the start of row 24.
    int exit_row = 24;
    int last_game_row = 21;  // where the game's last line stands at the end; 0: none

    std::vector<difference> differences;

    // --- How the row is written.
    row& without(const std::string& name);
    row& with_tool(tool_does what) { tool = what; return *this; }
    row& with_key(key k) { pressed = k; return *this; }
    row& with_directory(directory d) { dir = d; return *this; }
    row& on_terminal(int r, int c, int older) {
        rows = r; columns = c; older_lines = older; return *this;
    }
    row& printing(int lines, bool last_open = false) {
        game_lines = lines; last_line_open = last_open; return *this;
    }
    // The panel after the tool, or where nothing is run at all.
    row& panel_after_tool(std::initializer_list<std::string> rows_of_panel);
    row& panel_before_tool(std::initializer_list<std::string> rows_of_panel);
    row& exit_on(int row, int game_row) { exit_row = row; last_game_row = game_row; return *this; }
    row& except(difference d) { differences.push_back(std::move(d)); return *this; }

    // How HOST plays it.
    const difference* difference_on(host h) const;
    bool played_on(host h) const;
};

inline row& row::without(const std::string& name) {
    std::vector<std::string> kept;
    for (const std::string& file : files)
        if (file != name) kept.push_back(file);
    files = kept;
    return *this;
}

inline row& row::panel_after_tool(std::initializer_list<std::string> rows_of_panel) {
    panel = rows_of_panel;
    waits_for_key = game_runs = whole_build_left = false;
    last_game_row = 0;
    return *this;
}

inline row& row::panel_before_tool(std::initializer_list<std::string> rows_of_panel) {
    panel_after_tool(rows_of_panel);
    tool_runs = false;
    return *this;
}

inline const difference* row::difference_on(host h) const {
    for (const difference& d : differences)
        if (d.hosts & h) return &d;
    return nullptr;
}

inline bool row::played_on(host h) const {
    const difference* d = difference_on(h);
    return d == nullptr || !d->cannot_make;
}

inline difference cannot_make(unsigned hosts, std::string why) {
    difference d;
    d.hosts = hosts;
    d.why = std::move(why);
    d.cannot_make = true;
    return d;
}

// On these hosts the launcher gets STATUS for the tool (and cannot tell a
// break of it, when BREAK_SEEN is false), and shows this panel.
inline difference sees(unsigned hosts, std::string why, int status, bool break_seen,
                       std::vector<std::string> panel) {
    difference d;
    d.hosts = hosts;
    d.why = std::move(why);
    d.status_seen = status;
    d.break_seen = break_seen;
    d.panel = std::move(panel);
    return d;
}

inline difference shows(unsigned hosts, std::string why, std::vector<std::string> panel) {
    return sees(hosts, std::move(why), status_as_the_tool_ends, true, std::move(panel));
}

// What the message window says of a first run that finds no BALEM_FX.WAD,
// of one that finds a broken one, and of a later run.
inline std::string says_not_installed() { return expected::not_installed_lines; }
inline std::string says_broken() {
    return "Found a broken BALEM_FX.WAD in the\ndirectory.  Attempting installation..\n";
}
inline std::string says_installed() { return expected::installed_lines; }

// A first run: the five files and no BALEM_FX.WAD; it installs, waits for
// the key and starts the game, which prints a line.
inline row first_run(std::string name) {
    row r;
    r.name = std::move(name);
    r.says = says_not_installed();
    return r;
}

// A later run: a whole BALEM_FX.WAD from before; the game at once.
inline row later_run(std::string name) {
    row r = first_run(std::move(name));
    r.files = {"BALEMIRE.WAD", "DOOM2.EXE", "DOOM2.WAD"};
    r.earlier = earlier_build::whole;
    r.says = says_installed();
    r.tool_runs = r.waits_for_key = false;
    return r;
}

inline std::vector<std::string> cant_find(const std::string& name) {
    return {"   !! Can't find " + name + " ", "      in the current directory !!", ""};
}

// Why the DOS hosts cannot play what needs a terminal that another program
// shares.
constexpr char dos_screen_of_its_own[] =
    "a DOS game leaves a screen of its own: the exit line stays on row 24, column 10, as the "
    "later run shows; the screen is 80x25 and the launcher starts on DOSBox's own";

// A row as a test's parameter is named by its name.
inline void PrintTo(const row* r, std::ostream* out) { *out << r->name; }

// Every scenario.
inline const std::vector<row>& table() {
    static const std::vector<row> rows = [] {
        using expected::panel;
        const std::vector<std::string> no_whole_build = {
            "   !! The sprite tool built no ", "      whole BALEM_FX.WAD !!",
            "   Its messages are in the file NULL."};
        const std::string lost_status =
            "DOS's COMMAND.COM gives back 0 whatever the tool ended with: the tool's half-built "
            "file is what tells";
        const std::string no_ro_mount =
            "DOSBox 0.74's mount ignores -ro: the drive is written all the same";
        const std::string no_users = "DOS has no users";
        std::vector<row> t;

        // --- The main paths.
        t.push_back(first_run("FirstRun"));
        t.push_back(later_run("LaterRun"));
        for (const std::string& name : installation_files()) {
            std::string what = name;
            what.erase(what.find('.'), 1);
            t.push_back(first_run("FirstRunWithout" + what).without(name).panel_before_tool(
                {cant_find(name)[0], cant_find(name)[1], cant_find(name)[2]}));
        }
        for (const char* name : {"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD"}) {
            std::string what = name;
            what.erase(what.find('.'), 1);
            row r = later_run("LaterRunWithout" + what).without(name);
            r.panel = cant_find(name);
            r.game_runs = false;
            r.last_game_row = 0;
            t.push_back(r);
        }
        {
            row r = first_run("ABrokenBalemFxWadFromBefore");
            r.earlier = earlier_build::broken;
            r.says = says_broken();
            t.push_back(r);
        }

        // --- What the sprite tool does.
        t.push_back(first_run("AFailingTool")
                        .with_tool(tool_does::fail_halfway)
                        .panel_after_tool({"   !! The sprite tool failed with ",
                                           "      exit status 2 !!",
                                           "   Its messages are in the file NULL."})
                        .except(sees(dos_hosts, lost_status, 0, true, no_whole_build)));
        t.push_back(first_run("AToolThatBuildsNothing")
                        .with_tool(tool_does::build_nothing)
                        .panel_after_tool({"   !! The sprite tool built no ",
                                           "      BALEM_FX.WAD !!",
                                           "   Its messages are in the file NULL."}));
        t.push_back(first_run("AToolThatBuildsAFileThatIsNotWhole")
                        .with_tool(tool_does::build_not_whole)
                        .panel_after_tool({no_whole_build[0], no_whole_build[1],
                                           no_whole_build[2]}));
        t.push_back(first_run("CtrlCWhileTheToolBuilds")
                        .with_tool(tool_does::get_broken_off)
                        .panel_after_tool({"   !! The installation was broken off;",
                                           "      nothing half-built is left !!", ""})
                        .except(sees(wine,
                                     "Wine's cmd gives back 0 for a tool that Ctrl-C ended "
                                     "(Windows' cmd the tool's status): the launcher goes by the "
                                     "console's event",
                                     0, true, {}))
                        .except(cannot_make(dosbox_074,
                                            "DOSBox 0.74's DOS does not act on Ctrl-C"))
                        .except(sees(dosbox_x,
                                     "DOS's break handling ends the tool and COMMAND.COM ends "
                                     "as usual, with 0: the launcher cannot tell a break",
                                     0, false, no_whole_build)));

        // --- The key wait.
        {
            row r = first_run("CtrlCAtTheKeyWait").with_key(key::ctrl_c);
            r.game_runs = false;
            r.ends_by_break = true;
            r.exit_row = 0;
            r.last_game_row = 0;
            t.push_back(r);
        }
        t.push_back(first_run("Ctrl2AtTheKeyWait")
                        .with_key(key::ctrl_2)
                        .except(cannot_make(wine,
                                            "the Windows console gives Ctrl+2 no character, and "
                                            "there, as for _getch, a key without a character or "
                                            "a two-part code is no key: the wait goes on")));

        // --- A game directory that cannot be written: said before anything runs.
        t.push_back(first_run("AGameDirectoryThatIsAnotherUsers")
                        .with_directory(directory::not_the_users)
                        .panel_before_tool({"   !! DOS error 13: this directory ",
                                            "      cannot be written !!", ""})
                        .except(cannot_make(dos_hosts, no_users)));
        t.push_back(first_run("AGameDirectoryMountedReadOnly")
                        .with_directory(directory::mounted_read_only)
                        .panel_before_tool({"   !! DOS error 30: this directory ",
                                            "      cannot be written !!", ""})
                        .except(shows(wine, "Wine says access denied for a read-only file system",
                                      {"   !! DOS error 13: this directory ",
                                       "      cannot be written !!", ""}))
                        .except(cannot_make(dosbox_074, no_ro_mount))
                        .except(shows(dosbox_x,
                                      "DOS says write-protected (code 19), which the run-time's "
                                      "table gives as -1",
                                      {"   !! DOS error -1: this directory ",
                                       "      cannot be written !!", ""})));
        t.push_back(first_run("ANullThatIsAnotherUsers")
                        .with_directory(directory::null_not_the_users)
                        .panel_before_tool({"   !! DOS error 13: the file NULL ",
                                            "      cannot be written !!", ""})
                        .except(cannot_make(dos_hosts, no_users)));

        // --- The terminal: what it showed before, its size, and the game's output.
        {
            row r = first_run("AFirstRunOnATerminalFullOfText");
            r.full_of_text = true;
            r.except(cannot_make(dos_hosts, dos_screen_of_its_own));
            t.push_back(r);
        }
        {
            row r = first_run("NothingThereOnASmallTerminal").without("BALEMIRE.WAD");
            r.panel_before_tool({cant_find("BALEMIRE.WAD")[0], cant_find("BALEMIRE.WAD")[1], ""});
            r.rows = 10;
            r.columns = 40;
            // The exit line starts on the last row, wraps at column 40, and
            // it and its line end scroll the terminal up two rows.
            r.exit_row = 8;
            r.except(cannot_make(dos_hosts, dos_screen_of_its_own));
            t.push_back(r);
        }
        {
            row r = first_run("NothingThereWithTheExitLineInAFile").without("BALEMIRE.WAD");
            r.panel_before_tool({cant_find("BALEMIRE.WAD")[0], cant_find("BALEMIRE.WAD")[1], ""});
            r.output_to_file = true;
            t.push_back(r);
        }
        // Where the exit line stands after a game that printed: on row 24,
        // column 10 where that covers nothing of the game's (it printed
        // above row 24, or to the start of it), else on the row under its
        // output, on a terminal of any height; on the row under the cursor
        // where the terminal does not say where that is.
        struct game_output {
            const char* name;
            int rows, columns, older, lines;
            bool last_open, answers;
            int exit_row, last_game_row;
        };
        const game_output outputs[] = {
            {"ASilentGame", 25, 80, 0, 0, false, true, 24, 0},
            {"AGameOfThreeLines", 25, 80, 0, 3, false, true, 24, 23},
            {"AGameOfThirtyLines", 25, 80, 0, 30, false, true, 24, 23},
            {"AGameOfThirtyLinesTheLastOpen", 25, 80, 0, 30, true, true, 24, 23},
            {"AGameOfFiveLinesOn100x40", 40, 100, 0, 5, false, true, 26, 25},
            {"AGameOfThirtyLinesOn100x40After30Older", 40, 100, 30, 30, false, true, 39, 38},
            {"AGameOfFortyLinesOn100x40After30Older", 40, 100, 30, 40, false, true, 39, 38},
            {"AGameOfThirtyLinesOn120x30After30Older", 30, 120, 30, 30, false, true, 29, 28},
            {"AGameOfFortyLinesOn120x30After30Older", 30, 120, 30, 40, false, true, 29, 28},
            {"ASilentGameOnATerminalThatDoesNotAnswer", 25, 80, 0, 0, false, false, 22, 0},
            {"AGameOfThirtyLinesOnATerminalThatDoesNotAnswer", 25, 80, 0, 30, false, false, 24,
             22},
        };
        for (const game_output& o : outputs) {
            row r = later_run(o.name).on_terminal(o.rows, o.columns, o.older).printing(
                o.lines, o.last_open);
            r.answers = o.answers;
            r.exit_on(o.exit_row, o.last_game_row);
            r.except(cannot_make(dos_hosts, dos_screen_of_its_own));
            if (!o.answers)
                r.except(cannot_make(wine, "the Windows console always says where its cursor is"));
            t.push_back(r);
        }
        return t;
    }();
    return rows;
}

}  // namespace scenario
