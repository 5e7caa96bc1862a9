/*
 * Plays one scenario row against the fake host and works out what a person would see on the
 * terminal at chosen moments of the run. play_model sets the fake host up from the row, runs the
 * program, then lays the updates the host recorded over a picture of the terminal, with the game's
 * text and the exit line printed in their places. check_model holds that outcome against what the
 * row says is to come of it, and differences compares two pictures cell by cell. The fake host is
 * shared state that play_model resets, so a run's results are read from the copy in its model_run.
 */
#include "scenario_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>

#include "screen/text_screen.h"

namespace scenario {

// --- Pictures ----------------------------------------------------------------

picture::picture(int rows_, int columns_)
    : rows(rows_), columns(columns_), cells(static_cast<size_t>(rows_ * columns_)) {}

// Rows and columns count from 1: in 80 columns, row 24, column 10 is index 23 * 80 + 9 = 1849. The
// vector's at() throws for a place outside the whole picture, but a column past the end of a row
// lands in the next row, so callers keep columns in range.
picture::cell& picture::at(int row, int column) {
    return cells.at(static_cast<size_t>((row - 1) * columns + column - 1));
}

const picture::cell& picture::at(int row, int column) const {
    return cells.at(static_cast<size_t>((row - 1) * columns + column - 1));
}

std::string picture::text(int row, int first, int last) const {
    std::string t;
    for (int column = first; column <= last; ++column)
        t += static_cast<char>(at(row, column).character);
    return t;
}

// Moves to the start of the next row. On the last row the cursor stays there and the picture
// scrolls instead: the top row is dropped and the resize adds a row of default cells at the
// bottom.
void picture::new_line() {
    wrap_pending = false;
    cursor_column = 1;
    if (cursor_row < rows) {
        ++cursor_row;
        return;
    }
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.resize(static_cast<size_t>(rows * columns));
}

// Places past the last row or column are capped, as a terminal does with a cursor move, and
// nothing scrolls. A wrap still waiting is dropped, so the next character goes exactly here.
void picture::place_cursor(int row, int column) {
    cursor_row = row < rows ? row : rows;
    cursor_column = column < columns ? column : columns;
    wrap_pending = false;
}

// Wraps late, as terminals do: a character in the last column leaves the cursor on it with
// wrap_pending set, and the row changes when another character follows. So 80 characters and a
// line end, from column 1 of an 80-column row, go down one row, not two. With keep_attributes a
// cell keeps the colours it had; without, it gets -1, the terminal's own.
void picture::print(const std::string& text, bool keep_attributes) {
    for (char c : text) {
        if (c == '\n') {
            new_line();
            continue;
        }
        if (c == '\r') {
            cursor_column = 1;
            wrap_pending = false;
            continue;
        }
        if (wrap_pending) new_line();
        cell& here = at(cursor_row, cursor_column);
        here.character = static_cast<unsigned char>(c);
        if (!keep_attributes) here.attribute = -1;
        if (cursor_column == columns)
            wrap_pending = true;
        else
            ++cursor_column;
    }
}

// Prints like print, but blanks the rest of the row after each line, so nothing older shows beside
// the game's text. The row after a final line end is left as it is, because the loop ends there.
void picture::print_erasing_to_the_ends(const std::string& text) {
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        const size_t length = end == std::string::npos ? std::string::npos : end - from;
        const std::string line = text.substr(from, length);
        print(line);
        // With a wrap pending the cursor still stands on the last character written, and erasing
        // from there would wipe it.
        if (!wrap_pending)
            for (int column = cursor_column; column <= columns; ++column)
                at(cursor_row, column) = cell{};
        if (end == std::string::npos) break;
        print("\n");
        from = end + 1;
    }
}

// Copies the cells that are both changed and known; the others keep what the terminal showed. On a
// terminal larger than the launcher's screen, the area outside it is untouched. The cursor stays,
// which the exit line's hand-over relies on.
void picture::lay_over_cells(const fake::terminal_update& update) {
    for (int row = 1; row <= screen_rows && row <= rows; ++row)
        for (int column = 1; column <= screen_columns && column <= columns; ++column) {
            const screen_cell& cell = update.screen[row - 1][column - 1];
            if (!update.changed[row - 1][column - 1] || !cell.known) continue;
            at(row, column) = {cell.character, cell.attribute};
        }
}

void picture::lay_over(const fake::terminal_update& update) {
    lay_over_cells(update);
    place_cursor(update.cursor_row, update.cursor_column);
}

// The bytes that bring a real terminal to the state terminal_before describes; the two have to
// change together.
std::string terminal_prefill(const row& r) {
    std::string bytes;
    for (int i = 1; i <= r.older_lines; ++i) bytes += older_line(i) + "\r\n";
    if (r.full_of_text) {
        for (int row = 1; row <= r.rows; ++row) {
            bytes += std::string(static_cast<size_t>(r.columns), static_cast<char>('a' + row - 1));
            // No line end after the last row: it would scroll the row of 'a' off the top.
            if (row < r.rows) bytes += "\r\n";
        }
        // Back to the start of the last row, which also ends the wrap left pending by its last
        // character.
        bytes += "\x1b[" + std::to_string(r.rows) + ";1H";
    }
    return bytes;
}

picture terminal_before(const row& r) {
    picture p(r.rows, r.columns);
    for (int i = 1; i <= r.older_lines; ++i) p.print(older_line(i) + "\r\n");
    if (r.full_of_text) {
        // Set directly rather than printed, since printing would scroll; only the characters
        // change, so the attributes stay as they were.
        for (int row = 1; row <= r.rows; ++row)
            for (int column = 1; column <= r.columns; ++column)
                p.at(row, column).character = static_cast<unsigned char>('a' + row - 1);
        p.place_cursor(r.rows, 1);
    }
    return p;
}

const char* moment_name(int m) {
    switch (m) {
        case at_the_tool: return "at the sprite tool";
        case at_the_key_wait: return "at the key wait";
        case at_the_game: return "at the game";
        default: return "at the end";
    }
}

// --- The model ---------------------------------------------------------------

namespace {

// Compared whole with the entries of the fake host's call list, so the blank at the end of the
// tool's command counts.
const std::string tool_call = std::string("command ") + expected::tool_command;
const std::string game_call = std::string("command ") + expected::game_command;

std::string upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Joins the lines with line ends and leaves out the last one when last_line_open; empty for a game
// that prints nothing.
std::string game_text(const row& r) {
    std::string text;
    for (int i = 1; i <= r.game_lines; ++i) {
        text += game_line(i);
        if (i < r.game_lines || !r.last_line_open) text += "\n";
    }
    return text;
}

// The index of the last update before the first CALL, -1 when the call was
// not made.
int update_before(const fake::host_state& host, const std::string& call) {
    // Counts the updates logged ahead of the call: after "update", "update", CALL the result is 1,
    // an index into the host's updates. It is -1 too when the call came before the first update.
    int updates = 0;
    for (const std::string& c : host.calls) {
        if (c == call) return updates - 1;
        if (c == "update") ++updates;
    }
    return -1;
}

bool called(const fake::host_state& host, const std::string& call) {
    for (const std::string& c : host.calls)
        if (c == call) return true;
    return false;
}

int tool_status(const row& r) {
    switch (r.tool) {
        case tool_does::fail_halfway: return 2;
        // A shell reports a program ended by signal N as 128 + N, here 130.
        case tool_does::get_broken_off: return 128 + 2;  // ended by SIGINT
        default: return 0;
    }
}

}  // namespace

// A host's own panel replaces the row's; an empty one in the difference means that the row's panel
// holds there too. The result may refer into r, so r has to outlive it.
const std::vector<std::string>& panel_on(const row& r, host h) {
    const difference* d = r.difference_on(h);
    return d != nullptr && !d->panel.empty() ? d->panel : r.panel;
}

// Works in two passes. First the program runs to its end against the fake host, with on_command
// playing the tool and the game. Then the recorded updates are replayed on start.before, and a
// picture is kept for each moment reached.
model_run play_model(const row& r, host h, const model_start& start) {
    const difference* d = r.difference_on(h);
    const host_ways ways = ways_of(h);
    fake::reset();
    fake::host_state& host = fake::host();
    host.cursor_start_row = start.cursor_row;
    host.cursor_start_column = start.cursor_column;
    start_text_screen();
    host.free_bytes = start.free_bytes;
    for (const std::string& name : r.files) fake::add_file(name);
    if (r.earlier != earlier_build::none) fake::add_file("BALEM_FX.WAD");
    if (r.earlier == earlier_build::broken) host.not_whole.insert("BALEM_FX.WAD");
    // What the system says where the game directory cannot be written.
    if (r.dir == directory::not_the_users) host.directory_error = 13;  // EACCES
    if (r.dir == directory::mounted_read_only)
        host.directory_error = h == wine ? 13 : h == dosbox_x ? -1 : 30;  // EROFS
    // NULL is there but cannot be written, so the command is logged and yet does not run; that is
    // why the tool's moment below also asks for command_ran.
    if (r.dir == directory::null_not_the_users) {
        fake::add_file("NULL");
        host.outcome = command_output_unwritable;
        host.command_error = 13;
    }
    host.key_breaks = r.pressed == key::ctrl_c;
    host.key = r.pressed == key::ctrl_2 ? 0 : 'y';
    host.terminal_rows = r.rows;
    // The status a host reports for the tool, when its difference names one, goes before the one
    // the tool itself would end with.
    const int status = d != nullptr && d->status_seen != status_as_the_tool_ends
                           ? d->status_seen
                           : tool_status(r);
    const bool break_seen = d == nullptr || d->break_seen;
    // The function refers to the row itself, not to a copy, so the row has to live as long as it
    // may be called. Any line other than the tool's command is taken for the game.
    host.on_command = [&r, ways, status, break_seen](const std::string& line) {
        fake::host_state& host = fake::host();
        if (line == expected::tool_command) {
            // Returns before a file is added, so an earlier build stays as it was.
            if (r.tool == tool_does::build_nothing) return status;
            fake::add_file("BALEM_fx.wad");
            // The erase matters where an earlier broken build was marked above: a finished tool
            // makes it whole. Any other end leaves a half-built file, for the program to clear
            // away.
            if (r.tool == tool_does::build)
                host.not_whole.erase("BALEM_FX.WAD");
            else
                host.not_whole.insert("BALEM_FX.WAD");
            // A host that does not see the break has only the status to go by.
            if (r.tool == tool_does::get_broken_off) host.broken_off = break_seen;
            return status;
        }
        // The game: where it leaves the terminal's cursor, for the exit
        // line's place, when it shares the terminal with the exit line.
        host.cursor_after_row = 0;
        // 0 stays when the game leaves nothing on the shared terminal, and -1 says that the
        // terminal did not tell where its cursor is.
        if (!ways.game_prints || r.output_to_file) return 0;
        if (!r.answers) {
            host.cursor_after_row = -1;
            return 0;
        }
        // A blank picture is enough, since only the cursor's place is wanted. From row 21, column
        // 1 of 25 rows, three closed lines end at row 24, column 1; thirty with the last one open
        // end at row 25, column 13. An update has to come before the game, as its cursor is the
        // starting point.
        picture terminal(r.rows, r.columns);
        const fake::terminal_update& at_game = host.updates.back();
        terminal.place_cursor(at_game.cursor_row, at_game.cursor_column);
        terminal.print(game_text(r));
        host.cursor_after_row = terminal.cursor_row;
        host.cursor_after_column = terminal.cursor_column;
        return 0;
    };

    model_run m;
    m.exit_code = fake::run_program();
    // A copy, because the next run resets the shared fake host.
    m.host = host;
    host.on_command = nullptr;

    // The update before each moment.
    int at[3] = {-1, -1, -1};
    if (called(m.host, tool_call) && m.host.outcome == command_ran)
        at[at_the_tool] = update_before(m.host, tool_call);
    at[at_the_key_wait] = update_before(m.host, "key");
    at[at_the_game] = update_before(m.host, game_call);

    picture p = start.before;
    const std::vector<fake::terminal_update>& updates = m.host.updates;
    const int last = static_cast<int>(updates.size()) - 1;
    const bool broken_at_key = called(m.host, "ended by 2");
    for (int i = 0; i <= last; ++i) {
        const fake::terminal_update& u = updates[static_cast<size_t>(i)];
        // The last update is the exit line's hand-over and is handled below, except after a break
        // at the key wait: then no exit line follows and it is an ordinary one.
        if (i < last || broken_at_key) {
            p.lay_over(u);
            // The picture is taken before the game's text is printed, so the one at the game shows
            // what the launcher left for it.
            for (int moment = 0; moment < 3; ++moment) {
                if (at[moment] != i) continue;
                m.reached[moment] = true;
                m.pictures[moment] = p;
            }
            if (i == at[at_the_game] && ways.game_prints) {
                if (ways.game_rows_erased_to_their_end)
                    p.print_erasing_to_the_ends(game_text(r));
                else
                    p.print(game_text(r));
            }
            continue;
        }
        // The exit line's hand-over: the marked cells, then the cursor on
        // row 24, column 10, or under what the game printed (the rows
        // scroll when that is one past the last), or, where the terminal
        // did not say, on the row under where the game left it.
        const int game_left_row = p.cursor_row, game_left_column = p.cursor_column;
        p.lay_over_cells(u);
        if (u.below_output_row == 0) {
            p.place_cursor(u.cursor_row, u.cursor_column);
        } else if (u.below_output_row == below_output_unknown) {
            p.place_cursor(game_left_row, game_left_column);
            p.new_line();
            p.place_cursor(p.cursor_row, u.cursor_column);
        } else {
            int target = u.below_output_row;
            // Row 26 of 25, say: the rows scroll by one and the exit line goes to row 25. Without
            // the scroll, place_cursor would cap the row and the exit line would overwrite the
            // game's last line.
            if (target > p.rows) {
                p.place_cursor(p.rows, 1);
                p.new_line();
                target = p.rows;
            }
            p.place_cursor(target, u.cursor_column);
        }
        // Printed text lands where the hand-over put the cursor and may scroll; a line that goes
        // to a file at most moves the cursor down, without scrolling.
        if (!r.output_to_file)
            p.print(m.host.standard_output, ways.printing_keeps_attributes);
        else if (ways.exit_line_to_file_moves_cursor)
            p.place_cursor(p.cursor_row + 1, 1);
    }
    if (broken_at_key) p.place_cursor(ended_cursor_row, ended_cursor_column);
    m.reached[at_the_end] = true;
    m.pictures[at_the_end] = p;
    return m;
}

// --- What the row says is to come of it -----------------------------------------

void check_model(const std::string& where, const row& r, host h, const model_run& m) {
    using expected::pad;
    EXPECT_EQ(m.reached[at_the_tool], r.tool_runs) << where << ": the sprite tool's run";
    EXPECT_EQ(m.reached[at_the_key_wait], r.waits_for_key) << where << ": the key wait";
    EXPECT_EQ(m.reached[at_the_game], r.game_runs) << where << ": the game's run";
    // An ASSERT, since front() and back() below need at least one update.
    ASSERT_FALSE(m.host.updates.empty()) << where << ": nothing was shown";
    const fake::terminal_update& first = m.host.updates.front();
    EXPECT_NE(first.lines.find(r.says), std::string::npos)
        << where << ": the window's first texts, written as\n" << first.lines;
    // The welcome box, its frame and its colours: light cyan on blue, the
    // texts light grey on blue.
    const std::string frame_bottom = "\xC8" + std::string(40, '\xCD') + "\xBC";
    // The frame is in code page 437 bytes, as the cells hold them. 1 + 6 + 26 + 8 + 1 characters
    // fill columns 20 to 61, which puts the title's first blank in column 27.
    EXPECT_EQ(first.row(5, 20, 61), "\xC9" + std::string(6, '\xCD') + " The BALEMIRE for DOOM ][ " +
                                        std::string(8, '\xCD') + "\xBB")
        << where << ": the welcome box's top row";
    EXPECT_EQ(first.row(15, 20, 61), frame_bottom) << where << ": the welcome box's bottom row";
    struct colour {
        int row, column, attribute;
        const char* what;
    };
    for (const colour& c : {colour{5, 20, 0x1B, "the welcome box's frame"},
                            colour{5, 27, 0x1B, "its title"},
                            colour{10, 61, 0x1B, "its side"}})
        EXPECT_EQ(first.screen[c.row - 1][c.column - 1].attribute, c.attribute)
            << where << ": " << c.what << ", row " << c.row << " column " << c.column;
    // The window's texts, as its first letter shows them.
    const screen_cell* letter = nullptr;
    // Stops at the first cell that is not blank, reading row by row; the pointer stays null when
    // the window is empty, hence the ASSERT before it is used.
    for (int row = 6; row <= 14 && letter == nullptr; ++row)
        for (int column = 22; column <= 58 && letter == nullptr; ++column)
            if (first.screen[row - 1][column - 1].character != ' ')
                letter = &first.screen[row - 1][column - 1];
    ASSERT_NE(letter, nullptr) << where << ": nothing in the window at the first hand-over";
    EXPECT_EQ(letter->attribute, 0x17) << where << ": the window's texts";
    if (m.reached[at_the_key_wait]) {
        const picture& p = m.pictures[at_the_key_wait];
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(p.text(6 + i, 22, 58), pad(expected::key_wait_window[i]))
                << where << ": row " << 6 + i << " at the key wait";
        // The prompt's 33 characters start in column 22, so the cursor follows in column 55. Row
        // and column are folded into one number, 1455, so that one check covers both.
        EXPECT_EQ(p.cursor_row * 100 + p.cursor_column, 14 * 100 + 55)
            << where << ": the cursor after the prompt, row 14, column 55";
    }
    // The text may come with any of the updates, so the lines of all are searched.
    std::string lines;
    for (const fake::terminal_update& update : m.host.updates) lines += update.lines;
    const bool said_complete =
        lines.find("Addition of sprites & flats complete.") != std::string::npos;
    EXPECT_EQ(said_complete, r.waits_for_key)
        << where << ": the installation said to be complete where, and only where, the key is "
                    "waited for";
    const fake::terminal_update& end = m.host.updates.back();
    const std::vector<std::string>& panel = panel_on(r, h);
    // The title's 17 characters, blanks included, would stand in columns 32 to 48.
    if (panel.empty()) {
        EXPECT_NE(end.row(17, 32, 48), " The problem is: ") << where << ": no panel";
    } else {
        EXPECT_EQ(end.row(17, 20, 61), "\xC9" + std::string(11, '\xCD') + " The problem is: " +
                                           std::string(12, '\xCD') + "\xBB")
            << where << ": the panel's top row";
        EXPECT_EQ(end.row(21, 20, 61), frame_bottom) << where << ": the panel's bottom row";
        // Bright white on red, the title blinking.
        for (const colour& c : {colour{17, 20, 0x4F, "the panel's frame"},
                                colour{17, 32, 0xCF, "its title"},
                                colour{17, 48, 0xCF, "its title's end"},
                                colour{17, 49, 0x4F, "its frame after the title"},
                                colour{18, 24, 0x4F, "its message"},
                                colour{18, 60, 0x4F, "its last column"}})
            EXPECT_EQ(end.screen[c.row - 1][c.column - 1].attribute, c.attribute)
                << where << ": " << c.what << ", row " << c.row << " column " << c.column;
        // A panel that is not empty needs three entries, one for each row, with "" for a blank
        // row.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(end.row(18 + i, 21, 60), expected::panel(panel[static_cast<size_t>(i)]))
                << where << ": row " << 18 + i << " of the panel, columns 21 to 60";
    }
    // Whole means three things at once: the file is listed, its entry is 0, and it is not marked
    // as not whole.
    const auto build = m.host.files.find("BALEM_FX.WAD");
    const bool whole = build != m.host.files.end() && build->second == 0 &&
                       m.host.not_whole.count("BALEM_FX.WAD") == 0;
    EXPECT_EQ(whole, r.whole_build_left) << where << ": a whole BALEM_FX.WAD afterwards";
    if (!r.whole_build_left) {
        // A missing whole build is not enough: a broken file left behind fails here.
        EXPECT_EQ(m.host.files.count("BALEM_FX.WAD"), 0u) << where << ": nothing half-built left";
    }
    EXPECT_EQ(m.host.standard_output, r.ends_by_break ? "" : expected::exit_output())
        << where << ": standard output";

    // The end as a person sees it: the exit line from column 10 of its
    // row, the prompt's cursor under it, the game's lines above.
    const picture& p = m.pictures[at_the_end];
    if (r.ends_by_break) {
        // The factor is 1000 here because terminals may have 100 columns or more, which would run
        // into the row's digits with 100.
        EXPECT_EQ(p.cursor_row * 1000 + p.cursor_column, 24 * 1000 + 1)
            << where << ": the cursor at the start of row 24 after the break, below the box";
    } else if (r.output_to_file) {
        // Where the exit line would have started, or (DOS) where its line
        // end would have taken the cursor.
        const bool moved = ways_of(h).exit_line_to_file_moves_cursor;
        EXPECT_EQ(p.cursor_row * 1000 + p.cursor_column,
                  moved ? (r.exit_row + 1) * 1000 + 1 : r.exit_row * 1000 + 10)
            << where << ": the cursor with the exit line in a file";
    } else if (r.exit_row > 0) {
        std::string shown;
        int row = r.exit_row, column = 10;
        // Follows the exit line over the edge of a narrow terminal: in 40 columns, 31 of its 37
        // characters fit from column 10 and six go on in the next row. The test of the row keeps
        // at() from throwing when the line runs off the bottom.
        for (size_t i = 0; i < sizeof expected::exit_line - 1 && row <= p.rows; ++i) {
            shown += static_cast<char>(p.at(row, column).character);
            if (++column > p.columns) ++row, column = 1;
        }
        EXPECT_EQ(shown, expected::exit_line)
            << where << ": the exit line from row " << r.exit_row << ", column 10, at the end";
        // Nothing of the game's beside it, where the game printed on a
        // terminal that showed nothing else.
        if (ways_of(h).game_prints && r.older_lines == 0 && !r.full_of_text && p.columns >= 46) {
            EXPECT_EQ(p.text(r.exit_row, 1, p.columns),
                      std::string(9, ' ') + expected::exit_line +
                          std::string(static_cast<size_t>(p.columns - 46), ' '))
                << where << ": the exit line alone on its row";
        }
        // In 46 columns the line ends exactly in the last column, and the loop has already moved
        // to the next row, column 1. The line end goes down just one row there, because the wrap
        // was still pending, so that row is the prompt's.
        EXPECT_EQ(p.cursor_row * 1000 + p.cursor_column, (column == 1 ? row : row + 1) * 1000 + 1)
            << where << ": the prompt's cursor at the start of the row under the exit line";
    }
    if (ways_of(h).game_prints && r.last_game_row > 0) {
        for (int i = r.game_lines; i >= 1; --i) {
            const std::string line = game_line(i);
            const int row = r.last_game_row - (r.game_lines - i);
            if (row < 1) break;  // scrolled off the top
            EXPECT_EQ(p.text(row, 1, static_cast<int>(line.size())), line)
                << where << ": the game's line " << i << " on row " << row << " at the end";
        }
    }
}

std::set<std::string> files_afterwards(const row& r, const model_run& m) {
    std::set<std::string> names;
    for (const std::string& name : r.files) names.insert(upper(name));
    // The tool's command sends its output to NULL, so the file is expected once the command was
    // called, whatever became of the tool.
    if (r.dir == directory::null_not_the_users || called(m.host, tool_call)) names.insert("NULL");
    // Taken out first, since r.files may name it; whether it belongs here is for whole_build_left
    // alone to say.
    names.erase("BALEM_FX.WAD");
    if (r.whole_build_left) names.insert("BALEM_FX.WAD");
    return names;
}

// Splits the byte into foreground, background and blink bit: CF gives "CF (colour 15 on 4,
// blinking)".
std::string attribute_name(int attribute) {
    if (attribute < 0) return "in the terminal's own colours";
    char text[48];
    std::snprintf(text, sizeof text, "%02X (colour %d on %d%s)", attribute, attribute & 0x0F,
                  (attribute >> 4) & 7, attribute & 0x80 ? ", blinking" : "");
    return text;
}

// Empty when the pictures agree in size, cells and cursor. Different sizes are reported alone,
// since the cells could not be compared place by place.
std::string differences(const picture& expected, const picture& actual) {
    std::ostringstream out;
    if (expected.rows != actual.rows || expected.columns != actual.columns) {
        out << "a screen of " << actual.rows << "x" << actual.columns << ", not "
            << expected.rows << "x" << expected.columns;
        return out.str();
    }
    int count = 0;
    for (int row = 1; row <= expected.rows; ++row)
        for (int column = 1; column <= expected.columns; ++column) {
            const picture::cell& want = expected.at(row, column);
            const picture::cell& got = actual.at(row, column);
            if (want.character == got.character && want.attribute == got.attribute) continue;
            // Ten cells are written out, but the counting goes on, so the total below is the true
            // one.
            if (++count > 10) continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "row %d column %d: expected %02X %s, got %02X %s\n", row, column,
                          want.character, attribute_name(want.attribute).c_str(), got.character,
                          attribute_name(got.attribute).c_str());
            out << line;
        }
    if (count > 0) out << count << " cells differ\n";
    if (expected.cursor_row != actual.cursor_row || expected.cursor_column != actual.cursor_column)
        out << "the cursor: expected on row " << expected.cursor_row << ", column "
            << expected.cursor_column << ", got on row " << actual.cursor_row << ", column "
            << actual.cursor_column << "\n";
    return out.str();
}

}  // namespace scenario
