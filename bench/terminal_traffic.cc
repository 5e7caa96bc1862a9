// What the launcher writes to the terminal, against the least that the
// screens it shows and the terminal's care need.
//
// The real binary runs under strace in a pseudo-terminal; its write() calls
// on the descriptors it opened on /dev/tty are counted, and the reads there
// that take the terminal's answers. The same run is then replayed in-process
// against the tests' fake host (tests/fake), which records what the screen
// layer hands over at every hand-over point and which commands run. From
// that come the hand-overs the POSIX host writes at, and the least of each:
// for a screen, the cells that differ from what the terminal showed at the
// one before (every known cell where the terminal may have lost them), in
// UTF-8, one cursor move per run of such cells and one colour change
// (written as the renderer writes them) per change; at the game's end, the
// colours' reset and the questions where the cursor is. Writes its section
// of bench/README.md.
//   terminal_traffic BALEMIRE

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/texts.h"
#include "expected_screens.h"
#include "fake_host.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "support.h"

// --- The hand-overs of the in-process run ---------------------------------------

namespace {

// The points where the POSIX host writes on the terminal: each screen
// hand-over, and the end of a command whose output went to the terminal
// (the game), where the terminal is given back and asked where that output
// left the cursor.
struct hand_over {
    bool screen;               // a screen's hand-over; else the game's end
    fake::terminal_update update;  // the screen's
    // The terminal may have lost what it showed: a command whose output
    // went to a file had the terminal since the last hand-over, and the
    // terminal echoed there what was typed; a resize only it heard of.
    bool drawn_whole;
    std::string before;  // a screen's: what the program does next, "command ...", "key wait", "exit line"
};

// The end of the game: the reset, then where the cursor is and what the
// terminal is, in one write (src/platform/posix/cursor_query.cc).
const std::string game_end_bytes = "\x1b[0m\x1b[6n\x1b[c";

// Each hand-over the fake host recorded, in order, the screens named by the
// call that follows them.
std::vector<hand_over> recorded_hand_overs() {
    std::vector<hand_over> found;
    const std::vector<std::string>& calls = fake::host().calls;
    size_t updates = 0;
    bool lost = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].compare(0, 8, "command ") == 0) {
            const bool to_file = i + 1 < calls.size() && calls[i + 1].compare(0, 7, "output ") == 0;
            if (to_file)
                lost = true;
            else
                found.push_back(hand_over{false, {}, false, "the game's end"});
            continue;
        }
        if (calls[i] != "update") continue;
        hand_over h{true, fake::host().updates.at(updates++), lost, ""};
        lost = false;
        for (size_t next = i + 1; next < calls.size() && h.before.empty(); ++next) {
            const std::string& call = calls[next];
            if (call == "update") break;
            if (call.compare(0, 8, "command ") == 0)
                h.before = "command `" + call.substr(8) + "`";
            else if (call == "key")
                h.before = "key wait";
            else if (call.compare(0, 7, "stdout ") == 0)
                h.before = "exit line";
        }
        if (h.drawn_whole) h.before += ", drawn whole after the tool";
        found.push_back(h);
    }
    return found;
}

}  // namespace

// --- The least, and the renderer's rules -----------------------------------------------

namespace {

// The colour mode that attribute_sequence writes in. measure() sets it for each scenario before
// any length is computed; a value left from the scenario before would give every colour change the
// wrong size.
bool true_color;

// DOS numbers its colours with blue in the lowest bit and red in the third, ANSI the other way
// round, so the table swaps those two bits: DOS blue 1 becomes ANSI 4, DOS brown 6 becomes ANSI 3.
const int ansi_color[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The 16 DOS colours as 0xRRGGBB, indexed by the attribute's colour number. Used for 24-bit colour
// only.
const unsigned vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The SGR for a DOS attribute as src/platform/posix/terminal.cc writes it.
std::string attribute_sequence(unsigned char attribute) {
    // The low four bits are the text colour, the next three the background, and the top bit is
    // blinking. The background therefore has 8 colours where the text has 16.
    const int text = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    // The sequence opens with a reset, so its length and effect depend on this attribute alone.
    // Without the reset, blinking from the cell before would carry on.
    std::string out = "\x1b[0";
    if (attribute & 0x80) out += ";5";
    // Takes the three bytes of the colour apart, highest first: 0x0000AA is written as 0;0;170.
    auto rgb = [&](const char* kind, unsigned value) {
        out += kind + std::to_string((value >> 16) & 0xFF) + ";" +
               std::to_string((value >> 8) & 0xFF) + ";" + std::to_string(value & 0xFF);
    };
    if (true_color) {
        rgb(";38;2;", vga_palette[text]);
        rgb(";48;2;", vga_palette[background]);
    } else {
        // Bright text colours use the codes from 90, the others those from 30. Attribute 0x1F,
        // white on blue, gives 97 and 44, so the sequence is ESC[0;97;44m, 10 bytes; in 24-bit
        // colour the same attribute takes 34.
        out += ";" + std::to_string((text < 8 ? 30 : 90) + ansi_color[text & 7]) + ";" +
               std::to_string(40 + ansi_color[background]);
    }
    return out + "m";
}

// Takes the row and column counted from 1, as the terminal does, so callers with indexes from 0
// add one. The length grows with the digits: 6 bytes for row 1, column 1, and 8 for row 25, column
// 80.
size_t cursor_move_length(int row, int column) {
    return ("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H").size();
}

// The converter returns how many bytes it wrote, and only that count is wanted here. Three bytes
// of room are enough because the characters of code page 437 take at most three in UTF-8.
size_t glyph_length(unsigned char character) {
    char bytes[3];
    return static_cast<size_t>(cp437_to_utf8(character, bytes));
}

// What the terminal holds in one cell. The drawn flag keeps a cell never written apart from one
// written with character 0 and attribute 0.
struct shown_cell {
    unsigned char character = 0, attribute = 0;
    bool drawn = false;
};
using shown_screen = std::vector<std::vector<shown_cell>>;

shown_screen nothing_shown() {
    return shown_screen(screen_rows, std::vector<shown_cell>(screen_columns));
}

// A cell that was never drawn counts as different whatever it holds, so the first hand-over pays
// for every known cell.
bool differs(const screen_cell& cell, const shown_cell& shown) {
    return !shown.drawn || shown.character != cell.character || shown.attribute != cell.attribute;
}

// The count for one hand-over. The bytes include the glyphs, one cursor move per run and one
// colour sequence per colour change, but not the cursor's final place or the closing reset.
struct least_bytes {
    int cells = 0, runs = 0, colour_changes = 0;
    size_t bytes = 0;
};

// The least for one hand-over, given what the terminal showed; brings
// `shown` up to date.
least_bytes least_for(const hand_over& h, shown_screen& shown) {
    least_bytes least;
    // No attribute equals -1, so the first cell written in each hand-over pays for its colour.
    // After that the colour carries over from run to run and from row to row.
    int attribute = -1;
    for (int row = 0; row < screen_rows; ++row) {
        bool in_run = false;
        for (int column = 0; column < screen_columns; ++column) {
            const screen_cell& cell = h.update.screen[row][column];
            // An unknown cell ends a run just as an unchanged one does, and its entry in `shown`
            // stays as it was, since there is nothing to say the terminal displays there.
            if (!cell.known || !differs(cell, shown[row][column])) {
                in_run = false;
                continue;
            }
            ++least.cells;
            least.bytes += glyph_length(cell.character);
            // Only the first cell of a run pays for a cursor move, because the terminal advances
            // by itself. Two plain letters in attribute 0x1F at the top left, in 16 colours, cost
            // 6 for the move, 10 for the colour and 2 for the glyphs: 18 bytes.
            if (!in_run) {
                ++least.runs;
                least.bytes += cursor_move_length(row + 1, column + 1);
                in_run = true;
            }
            if (attribute != cell.attribute) {
                ++least.colour_changes;
                least.bytes += attribute_sequence(cell.attribute).size();
                attribute = cell.attribute;
            }
            shown[row][column] = {cell.character, cell.attribute, true};
        }
    }
    return least;
}

// The same cells, but a gap of unchanged cells between two runs in a row is
// written over again when that is cheaper than the cursor move: the figure
// above charges a cursor move for every run, which is more than needed where
// a run is broken by a blank or two.
size_t least_bridged(const hand_over& h, const shown_screen& shown) {
    // Leaves `shown` untouched, so it has to run before least_for() does for the same hand-over;
    // afterwards no known cell would differ any more and the result would be 0.
    size_t bytes = 0;
    int attribute = -1;
    for (int row = 0; row < screen_rows; ++row) {
        // Starts at -1 in each row, so the first changed cell of a row has no bridge to consider
        // and takes a cursor move.
        int next = -1;  // the column the cursor stands on after the last cell written
        for (int column = 0; column < screen_columns; ++column) {
            const screen_cell& cell = h.update.screen[row][column];
            if (!cell.known || !differs(cell, shown[row][column])) continue;
            size_t move = cursor_move_length(row + 1, column + 1);
            size_t own_colour =
                attribute == cell.attribute ? 0 : attribute_sequence(cell.attribute).size();
            // The price of jumping to the cell: a cursor move, plus a colour sequence if the
            // colour last written is not this cell's. A bridge has to be cheaper than this to be
            // taken.
            size_t best = move + own_colour;
            // When the cell directly follows the last one written, the gap is empty and the bridge
            // costs only a colour change, if that. This is how neighbouring cells come out without
            // a cursor move.
            if (next >= 0 && next <= column) {
                size_t bridge = 0;
                int a = attribute;
                bool possible = true;
                // Prices writing the gap again, each cell in its own colour so that the screen
                // stays the same. Two unchanged blanks in the current colour cost 2 bytes, against
                // 7 for a move to row 5, column 10. In another colour they would also need a
                // sequence to change over and usually one to change back, which makes the move
                // cheaper.
                for (int gap = next; gap < column && possible; ++gap) {
                    const screen_cell& g = h.update.screen[row][gap];
                    // The content of an unknown cell is not recorded, so it cannot be written over
                    // again and the gap has to be jumped.
                    if (!g.known) possible = false;
                    if (a != g.attribute) bridge += attribute_sequence(g.attribute).size();
                    a = g.attribute;
                    bridge += glyph_length(g.character);
                }
                if (possible) {
                    bridge += a == cell.attribute ? 0 : attribute_sequence(cell.attribute).size();
                    if (bridge < best) best = bridge;
                }
            }
            bytes += best + glyph_length(cell.character);
            // Holds for both ways of getting here, since the jump and the bridge each end in this
            // cell's colour.
            attribute = cell.attribute;
            next = column + 1;
        }
    }
    return bytes;
}

// What the renderer writes for one screen by its own rules (the marked
// cells, or every known one where the screen is drawn whole); and how many
// cells it draws again only because a scroll marked them.
struct renderer_bytes {
    size_t bytes = 0;  // everything, as the renderer writes it
    size_t tail = 0;   // the cursor's place and the reset at the end
    int redrawn_unchanged = 0;
};

renderer_bytes render(const hand_over& h, shown_screen& drawn) {
    renderer_bytes r;
    int at_row = 0, at_column = 0, attribute = -1;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const screen_cell& cell = h.update.screen[row - 1][column - 1];
            shown_cell& shown = drawn[row - 1][column - 1];
            if (!cell.known || (!h.drawn_whole && !h.update.changed[row - 1][column - 1]))
                continue;
            if (!h.drawn_whole && !differs(cell, shown)) ++r.redrawn_unchanged;
            if (row != at_row || column != at_column) r.bytes += cursor_move_length(row, column);
            if (attribute != cell.attribute) {
                r.bytes += attribute_sequence(cell.attribute).size();
                attribute = cell.attribute;
            }
            r.bytes += glyph_length(cell.character);
            shown = {cell.character, cell.attribute, true};
            at_row = row;
            at_column = column < screen_columns ? column + 1 : 0;
        }
    }
    r.tail = cursor_move_length(h.update.cursor_row, h.update.cursor_column) + std::strlen("\x1b[0m");
    r.bytes += r.tail;
    return r;
}

// --- The real binary under strace --------------------------------------------------------

struct traced_writes {
    std::vector<long> terminal_writes;  // bytes of each write() to /dev/tty, in order
    int terminal_reads = 0;             // read() calls there that took bytes
    long terminal_read_bytes = 0;
    int standard_output_writes = 0;
    long standard_output_bytes = 0;
};

// Searches from the end because the written text, which strace prints inside the call, may contain
// " = " too: write(3, "a = b", 5) = 5 gives 5. A line with no result gives -1.
long return_value(const std::string& line) {
    size_t at = line.rfind(" = ");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + 3, nullptr, 10);
}

// Reads `strace -f` output: each line starts with the pid; a call that
// another process interrupted comes in two halves, "<unfinished ...>" and
// "<... NAME resumed>".
traced_writes parse_trace(const std::string& trace) {
    traced_writes result;
    std::map<long, std::set<long>> terminal_fds;  // per pid
    struct pending_call {
        std::string name;
        long fd;
        bool on_terminal_path;
    };
    std::map<long, pending_call> pending;
    long first_pid = -1;
    std::istringstream lines(trace);
    std::string line;
    auto finish = [&](long pid, const pending_call& call, long value) {
        if (call.name == "openat" && call.on_terminal_path && value >= 0)
            terminal_fds[pid].insert(value);
        if (call.name == "read" && pid == first_pid && terminal_fds[pid].count(call.fd) &&
            value > 0) {
            ++result.terminal_reads;
            result.terminal_read_bytes += value;
        }
        if (call.name == "write") {
            if (terminal_fds[pid].count(call.fd)) {
                result.terminal_writes.push_back(value);
            } else if (pid == first_pid && call.fd == 1) {
                ++result.standard_output_writes;
                if (value > 0) result.standard_output_bytes += value;
            }
        }
    };
    while (std::getline(lines, line)) {
        char* rest = nullptr;
        long pid = std::strtol(line.c_str(), &rest, 10);
        if (rest == line.c_str()) continue;
        if (first_pid < 0) first_pid = pid;
        std::string call(rest);
        call.erase(0, call.find_first_not_of(' '));
        if (call.compare(0, 5, "<... ") == 0) {
            auto it = pending.find(pid);
            if (it == pending.end()) continue;
            finish(pid, it->second, return_value(call));
            pending.erase(it);
            continue;
        }
        size_t paren = call.find('(');
        if (paren == std::string::npos) continue;
        pending_call c{call.substr(0, paren), -1, false};
        if (c.name == "write" || c.name == "read")
            c.fd = std::strtol(call.c_str() + paren + 1, nullptr, 10);
        if (c.name == "openat") c.on_terminal_path = call.find("\"/dev/tty\"") != std::string::npos;
        if (call.find("<unfinished ...>") != std::string::npos)
            pending[pid] = c;
        else
            finish(pid, c, return_value(call));
    }
    return result;
}

// One way of running the launcher. first_run decides which files lie in the game directory and
// whether a key prompt is waited for; true_color applies to the real run's environment and to the
// computed sequences alike.
struct scenario {
    std::string label;
    bool first_run;
    bool true_color;
    // What the launcher wrote before the start-up work (commit 5451e35, a
    // Release build measured by this program): no later version may write
    // more. (That one had neither the game's end nor the whole screen after
    // the tool, which the table shows beside it.)
    size_t writes_before;
    long bytes_before;
};

struct outcome {
    traced_writes traced;
    std::vector<hand_over> hand_overs;
    std::vector<least_bytes> least;
    std::vector<renderer_bytes> renderer;
    std::vector<size_t> bridged;
    size_t least_total = 0, bridged_total = 0;
    long written_total = 0;
    // What the launcher must do now that the launcher of 5451e35 did not:
    // the game's end, and the hand-over after the tool drawn whole rather
    // than its changed cells (the renderer's bytes beyond those).
    size_t new_duty_writes = 0;
    long new_duty_bytes = 0;
};

outcome measure(const std::string& balemire, const std::string& strace, const scenario& s) {
    std::vector<std::string> files = {"BALEMIRE.WAD", "DOOM2.EXE", "DOOM2.WAD"};
    if (s.first_run) {
        files.push_back("BSPRITES.WAD");
        files.push_back("DEUSF.EXE");
    } else {
        files.push_back("BALEM_FX.WAD");
    }
    bench::game_directory game(files);
    game.link("DOOM2", bench::program_path("true"));
    // Silent: it builds the smallest sprite build as the file it is told
    // to, which the launcher takes for an installation, and says nothing.
    game.stand_in("deusf", WHOLE_WAD_PRINTF " > \"$4\"\n");
    game.set_environment(s.true_color);
    const std::string trace_file = game.root() + "/trace";

    bench::pseudo_terminal terminal;
    bench::run_result run = terminal.watch({strace, "-f", "-qq", "-e", "trace=write,read,openat", "-e",
                                            "signal=none", "-o", trace_file, balemire},
                                           game.game(), s.first_run ? press_key_text : "", "q");
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 ||
        run.output.find("The BALEMIRE for DOOM ][ exiting") == std::string::npos)
        throw std::runtime_error(s.label + ": the launcher did not run through:\n" + run.output);

    outcome o;
    o.traced = parse_trace(bench::read_file(trace_file));

    // The same run in-process, with the free space the real one showed.
    fake::reset();
    for (const std::string& f : files) fake::add_file(f);
    const std::string free_text = "Current drive has ";
    size_t at = run.output.find(free_text);
    fake::host().free_bytes =
        at == std::string::npos
            ? 100000000000LL
            : std::strtoll(run.output.c_str() + at + free_text.size(), nullptr, 10);
    // The stand-in tool builds the file it is told to.
    fake::host().on_command = [](const std::string& line) {
        if (line == sprite_tool_command) fake::add_file(balem_fx_wad);
        return 0;
    };
    fake::host().key = 'q';
    // Where the terminal says the game left the cursor (bench/support.cc).
    fake::host().cursor_after_row = bench::answered_cursor_row;
    fake::host().cursor_after_column = bench::answered_cursor_column;
    true_color = s.true_color;
    fake::run_program();
    o.hand_overs = recorded_hand_overs();

    shown_screen shown = nothing_shown();
    shown_screen drawn = nothing_shown();
    for (const hand_over& h : o.hand_overs) {
        least_bytes l;
        size_t bridged = 0;
        renderer_bytes r;
        if (h.screen) {
            // What the terminal showed is not known any more: every known
            // cell is needed.
            if (h.drawn_whole) shown = nothing_shown();
            bridged = least_bridged(h, shown);
            l = least_for(h, shown);
            if (h.drawn_whole) {
                shown_screen as_marked = drawn;
                hand_over marked = h;
                marked.drawn_whole = false;
                o.new_duty_bytes -= static_cast<long>(render(marked, as_marked).bytes);
            }
            r = render(h, drawn);
            if (h.drawn_whole) o.new_duty_bytes += static_cast<long>(r.bytes);
        } else {
            // Nothing less gives the terminal back and asks it.
            l.bytes = bridged = r.bytes = game_end_bytes.size();
            ++o.new_duty_writes;
            o.new_duty_bytes += static_cast<long>(r.bytes);
        }
        o.least.push_back(l);
        o.bridged.push_back(bridged);
        o.renderer.push_back(r);
        o.least_total += l.bytes;
        o.bridged_total += bridged;
    }
    for (long bytes : o.traced.terminal_writes) o.written_total += bytes > 0 ? bytes : 0;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: terminal_traffic BALEMIRE\n";
        return 2;
    }
    try {
        const std::string balemire = bench::absolute(argv[1]);
        const std::string strace = bench::program_path("strace");
        if (strace.empty()) throw std::runtime_error("strace is not installed");

        const std::vector<scenario> scenarios = {
            {"later run", false, false, 2, 790},
            {"first run", true, false, 4, 1325},
            {"later run", false, true, 2, 954},
            {"first run", true, true, 4, 1748},
        };
        std::vector<outcome> outcomes;
        for (const scenario& s : scenarios) outcomes.push_back(measure(balemire, strace, s));

        std::cout
            << "## 2. Bytes and writes to the terminal\n\n"
            << "The release binary under `strace -f -e trace=write,read,openat` in an 80x25 "
               "pseudo-terminal, `LC_ALL=C.UTF-8`, `TERM=xterm-256color`; counted are its "
               "`write()` calls on the descriptors it opened on `/dev/tty`. The later run has "
               "`BALEM_FX.WAD` with the game's files; the first run has a stand-in `deusf` that "
               "writes the smallest whole sprite build as `BALEM_fx.wad` and says nothing, and "
               "**the key is typed by the driver** (`q`, into the terminal) when the prompt "
               "shows. `DOOM2` is `true`. The pseudo-terminal answers where its cursor is "
               "(`ESC[21;1R`, the row the game starts on) and what it is (`ESC[?1;2c`) as a "
               "terminal does. The 16 colours are the default; `COLORTERM=truecolor` gives "
               "24-bit colour sequences.\n\n"
            << "The hand-overs are the points where the launcher writes on the terminal: "
               "the screen's, before each command, before the key wait and before the exit "
               "line; and **the game's end**, where the launcher takes the terminal back from "
               "the game: it gives back the user's mode (no byte) and, in one write, resets "
               "the colours, which the game may have left in any state, and asks where the "
               "game's output left the cursor (`ESC[6n`) and what the terminal is (`ESC[c`, "
               "whose answer comes behind the first and ends the wait); the exit line's place "
               "follows from the answer. The sprite tool's end is none: its output and "
               "messages go to NULL, the user's mode comes back at once, which writes "
               "nothing, and the colours are as the last hand-over left them, reset.\n\n"
            << "The least is computed from the program's own screens (the same run in-process "
               "against the tests' fake host, `tests/fake`): at a screen's hand-over, the "
               "cells that differ from what the terminal showed at the one before, in UTF-8, "
               "plus one `ESC[r;cH` per run of such cells and one SGR, as the renderer writes "
               "it, per colour change; the cursor's place and the reset that end every "
               "screen's hand-over are not part of it. At the first hand-over after the "
               "sprite tool every known cell counts: while the tool runs it has the terminal, "
               "which echoes there what is typed (a Ctrl-C as `^C`, over the box) and may be "
               "resized with only the tool told, so that the launcher cannot know what the "
               "terminal still shows, and draws the whole screen again. At the game's end "
               "the least is the "
            << game_end_bytes.size()
            << " bytes of the reset and the two questions.\n\n"
            << "A second figure, *least bridged*, also lets a short gap of unchanged cells "
               "between two runs be written over when that is cheaper than a cursor move; "
               "where the renderer writes fewer bytes than the least, that is why.\n\n"
            << "| Run | colours | hand-overs | `write()` calls to `/dev/tty` | bytes written | "
               "least | bytes / least | least bridged | bytes / least bridged | goal: ≤ 1 write "
               "per hand-over, bytes ≤ 1.5 × least |\n"
            << "|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
        for (size_t i = 0; i < scenarios.size(); ++i) {
            const outcome& o = outcomes[i];
            double ratio =
                static_cast<double>(o.written_total) / static_cast<double>(o.least_total);
            bool writes_ok = o.traced.terminal_writes.size() <= o.hand_overs.size();
            std::string verdict;
            if (writes_ok && ratio <= 1.5)
                verdict = "met";
            else if (!writes_ok)
                verdict = "**missed**: " + std::to_string(o.traced.terminal_writes.size()) +
                          " writes for " + std::to_string(o.hand_overs.size()) + " hand-overs";
            else
                verdict = "**missed** by " + bench::fixed((ratio / 1.5 - 1) * 100, 0) + "%";
            if (writes_ok && ratio > 1.5) verdict += " (bytes)";
            bench::summary_row(
                "2. ≤ 1 write per hand-over, bytes ≤ 1.5 × least: " + scenarios[i].label +
                    (scenarios[i].true_color ? ", truecolor" : ", 16 colours"),
                std::to_string(o.traced.terminal_writes.size()) + " writes for " +
                    std::to_string(o.hand_overs.size()) + " hand-overs; " +
                    bench::with_commas(o.written_total) + " bytes, " + bench::fixed(ratio, 2) +
                    " × least",
                verdict);
            std::cout << "| " << scenarios[i].label << " | "
                      << (scenarios[i].true_color ? "truecolor" : "16") << " | "
                      << o.hand_overs.size() << " | " << o.traced.terminal_writes.size() << " | "
                      << bench::with_commas(o.written_total) << " | "
                      << bench::with_commas(static_cast<long long>(o.least_total)) << " | "
                      << bench::fixed(ratio, 2) << " | "
                      << bench::with_commas(static_cast<long long>(o.bridged_total)) << " | "
                      << bench::fixed(static_cast<double>(o.written_total) /
                                          static_cast<double>(o.bridged_total),
                                      2)
                      << " | " << verdict << " |\n";
        }

        std::cout << "\nAgainst what the launcher wrote before the start-up work (commit "
                     "5451e35, measured the same way), nothing may grow. That launcher did "
                     "not yet ask the terminal after the game, nor draw the screen whole after "
                     "the tool: the column *new duties* holds the writes and bytes the "
                     "renderer's rules give for those two, the game's end and the whole "
                     "screen beyond its changed cells; the goal is kept as it was, and the "
                     "last column says whether the growth is those duties and nothing "
                     "else.\n\n"
                  << "| Run | colours | `write()` calls before | now | bytes before | now | "
                     "new duties: writes, bytes | verdict | growth beyond the new duties "
                     "|\n|---|---|---:|---:|---:|---:|---:|---|---|\n";
        bool none_grew = true, only_duties = true;
        std::string before_and_now;
        for (size_t i = 0; i < scenarios.size(); ++i) {
            const scenario& s = scenarios[i];
            const outcome& o = outcomes[i];
            const size_t writes = o.traced.terminal_writes.size();
            const bool kept = writes <= s.writes_before && o.written_total <= s.bytes_before;
            const bool within_duties = writes <= s.writes_before + o.new_duty_writes &&
                                       o.written_total <= s.bytes_before + o.new_duty_bytes;
            none_grew = none_grew && kept;
            only_duties = only_duties && within_duties;
            std::cout << "| " << s.label << " | " << (s.true_color ? "truecolor" : "16") << " | "
                      << s.writes_before << " | " << writes << " | "
                      << bench::with_commas(s.bytes_before) << " | "
                      << bench::with_commas(o.written_total) << " | " << o.new_duty_writes
                      << ", " << bench::with_commas(o.new_duty_bytes) << " | "
                      << (kept ? "not more" : "**more**") << " | "
                      << (within_duties ? "none" : "**some**: " +
                                                       bench::with_commas(
                                                           o.written_total - s.bytes_before -
                                                           o.new_duty_bytes) +
                                                       " bytes")
                      << " |\n";
            before_and_now += (i ? "; " : "") + bench::with_commas(s.bytes_before) + " → " +
                              bench::with_commas(o.written_total);
        }
        bench::summary_row(
            "2. writes and bytes to `/dev/tty` not more than before (5451e35)",
            "bytes before → now: " + before_and_now,
            none_grew ? "met"
            : only_duties
                ? "**missed**: more than before, by the new duties alone (the game's end, "
                  "the screen drawn whole after the tool; see section 2)"
                : "**missed**: more than before, and more than the new duties account for "
                  "(see section 2)");
        if (!none_grew)
            std::cout << "\n**Why the goal against 5451e35 "
                      << (only_duties ? "is missed" : "is missed, and by more than it must")
                      << ":** the launcher now has duties that launcher did not have. After "
                         "the game it must learn where the game's output left the cursor, so "
                         "that the exit line covers none of it: a question the terminal "
                         "answers, in a write of its own before the exit line's, which carries "
                         "the colours' reset as well. After the tool it must draw every known "
                         "cell again, for it cannot know what the terminal's echo or a resize "
                         "left of the box. Neither can be had for fewer bytes: the question "
                         "cannot wait for the exit line's write, whose place depends on the "
                         "answer, and no cell of the box can be left out of the redraw"
                      << (only_duties ? "; beyond them the launcher writes nothing more than "
                                        "before"
                                      : "; the growth beyond them is the launcher's own and "
                                        "a regression")
                      << ".\n";

        std::cout << "\nEach hand-over, 16 colours (the written bytes are the `write()` calls in "
                     "order; \"renderer\" is what the renderer's rules give for the same screen, "
                     "and for the game's end its one write, a check on the trace):\n\n"
                  << "| Run | hand-over | cells to send | runs | colour changes | least "
                     "| least bridged | written | renderer | of which cursor + reset | cells "
                     "redrawn unchanged after a scroll |\n"
                  << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
        for (size_t i = 0; i < 2; ++i) {
            const outcome& o = outcomes[i];
            for (size_t k = 0; k < o.hand_overs.size(); ++k) {
                const hand_over& h = o.hand_overs[k];
                const least_bytes& l = o.least[k];
                const renderer_bytes& r = o.renderer[k];
                std::string written = k < o.traced.terminal_writes.size()
                                          ? std::to_string(o.traced.terminal_writes[k])
                                          : "–";
                std::cout << "| " << scenarios[i].label << " | ";
                if (h.screen)
                    std::cout << "before the " << h.before << " | " << l.cells << " | "
                              << l.runs << " | " << l.colour_changes << " | ";
                else
                    std::cout << "the game's end: the reset, `ESC[6n`, `ESC[c` | – | – | – | ";
                std::cout << l.bytes << " | " << o.bridged[k] << " | " << written << " | "
                          << r.bytes << " | " << (h.screen ? std::to_string(r.tail) : "–")
                          << " | " << (h.screen ? std::to_string(r.redrawn_unchanged) : "–")
                          << " |\n";
            }
        }
        bool model_matches = true;
        for (const outcome& o : outcomes) {
            if (o.traced.terminal_writes.size() != o.hand_overs.size()) model_matches = false;
            for (size_t k = 0; k < o.hand_overs.size() && model_matches; ++k)
                if (o.traced.terminal_writes[k] != static_cast<long>(o.renderer[k].bytes))
                    model_matches = false;
        }
        if (model_matches)
            std::cout << "\nIn all four runs the renderer's rules, applied to the in-process "
                         "screens, give exactly the bytes of each traced `write()`, and the "
                         "game's end its one write: the screens the least is computed from are "
                         "the ones the real run showed.\n";
        else
            std::cout << "\n**The in-process screens do not account for the traced writes "
                         "exactly** (see the columns *written* and *renderer*); the least is "
                         "then only an estimate.\n";
        const outcome& later = outcomes[0];
        std::cout << "\nThe terminal's answers are read back "
                  << (later.traced.terminal_reads == later.traced.terminal_read_bytes
                          ? "one byte at a time"
                          : "a few bytes at a time, never more than the answers still "
                            "owe")
                  << ", so that nothing typed behind them is taken from the user's shell: "
                  << later.traced.terminal_read_bytes << " bytes in "
                  << later.traced.terminal_reads << " `read()` calls in the later run.\n";
        std::cout << "\nThe exit line goes to standard output, not `/dev/tty`: "
                  << later.traced.standard_output_writes << " write of "
                  << later.traced.standard_output_bytes << " bytes in the later run.\n\n";
    } catch (const std::exception& error) {
        std::cerr << "terminal_traffic: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
