// Times a later run of the launcher (the game a stand-in that is `true`)
// against the floor programs (fork_floor, vfork_floor: nothing but the game's
// command line run by sh and waited for; output_floor: the vfork floor that
// also writes the launcher's output; asking_floor: that one asking the
// terminal where its cursor is as the launcher does at the game's end),
// against that command line run by sh alone and against the same launcher
// written as a shell script, all in one pseudo-terminal and one game
// directory, in rounds whose order is shuffled anew each time; with EARLIER,
// also against the launcher as it was before it asked BALEM_FX.WAD to be a
// whole sprite build rather than a whole WAD. Writes its section of
// bench/README.md.
//   launcher_overhead BALEMIRE PEER_SCRIPT FORK_FLOOR VFORK_FLOOR OUTPUT_FLOOR ASKING_FLOOR
//                     [ROUNDS [EARLIER]]

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

// What is run and what it took. The argv of the output and asking floors is completed while the
// contenders are checked; seconds gets one value per timed round, so the same index in two
// contenders means the same round.
struct contender {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
};

// Looked for in the output of the launcher, the peer script and the earlier launcher, so it must
// match what they print to the character.
constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....";

// Indexes into the contenders, so the list in main must keep this order. The earlier launcher is
// last because it is optional: without it there are 8 contenders and `size() > earlier` is 8 > 8,
// false; with it there are 9 and the test holds.
enum { launcher, fork_floor, vfork_floor, output_floor, asking_floor, shell, peer, nothing, earlier };

// The launcher's output of a later run as the terminal got it, in its four
// writes: the first hand-over to /dev/tty (which ends with the reset
// "ESC[0m", as no other sequence does), the game's end (the reset and the
// questions, the last "ESC[c"), the last hand-over (to the next reset), then
// the exit line on standard output, whose line end the terminal turned into
// "\r\n".
bool split_output(const std::string& output, std::vector<std::string>* pieces) {
    // With A, B, C and X for other text, the output "A ESC[0m B ESC[c C ESC[0m X\r\n" is cut into
    // "A ESC[0m", " B ESC[c", " C ESC[0m" and " X\n". Each search starts where the piece before it
    // ended, and a missing mark makes the function return false with the pieces untouched.
    const std::string reset = "\x1b[0m", last_question = "\x1b[c";
    const size_t first = output.find(reset);
    if (first == std::string::npos) return false;
    const size_t game_end = first + reset.size();
    const size_t asked = output.find(last_question, game_end);
    if (asked == std::string::npos) return false;
    const size_t last = asked + last_question.size();
    // The search starts after the questions because the game's end has a reset of its own; found
    // from further back, that one would be taken for the end of the last hand-over.
    const size_t reset_again = output.find(reset, last);
    if (reset_again == std::string::npos) return false;
    const size_t exit_at = reset_again + reset.size();
    std::string exit_text = output.substr(exit_at);
    const size_t line_end = exit_text.find("\r\n");
    // The line end must be the last two characters: a second line or anything printed after the
    // exit line means that the output is not the four writes expected here.
    if (line_end == std::string::npos || line_end + 2 != exit_text.size()) return false;
    // The floor writes this piece to the same kind of terminal, which turns the line end into
    // "\r\n" again. Handed over with its "\r", it would come back as "\r\r\n" and the comparison
    // with the launcher's output would fail.
    exit_text.replace(line_end, 2, "\n");
    *pieces = {output.substr(0, game_end), output.substr(game_end, last - game_end),
               output.substr(last, exit_at - last), exit_text};
    return true;
}

// Each must do its job before it is timed; the launcher and the peer end
// with the exit line. The output floors are given the launcher's output as
// their arguments and must write the same.
bool each_does_its_job(bench::pseudo_terminal& terminal, const bench::game_directory& game,
                       std::vector<contender>& contenders) {
    // The order matters here: the launcher has index 0, so its output has been split and given to
    // the two output floors before their own turn comes at 3 and 4.
    for (size_t i = 0; i < contenders.size(); ++i) {
        bench::run_result run = terminal.watch(contenders[i].argv, game.game());
        bool ok = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
        // The floors, the shell alone and `true` have no exit line of their own to show, so the
        // exit status decides for them; the output floors get a stricter check below.
        if (i == launcher || i == peer || i == earlier)
            ok = ok && run.output.find(exit_line) != std::string::npos;
        if (i == launcher) {
            std::vector<std::string> pieces;
            ok = ok && split_output(run.output, &pieces);
            // Four pieces after the program's path make an argc of 5, which floor.cc insists on
            // when it is built to write output; with any other number it exits with 125 and fails
            // the check.
            for (int floor : {output_floor, asking_floor})
                contenders[floor].argv.insert(contenders[floor].argv.end(), pieces.begin(),
                                              pieces.end());
        }
        // Compared with a fresh run of the launcher rather than the one the pieces were cut from,
        // so this also shows that the launcher's output is the same from one run to the next. The
        // extra run is skipped when the floor has already failed.
        if (i == output_floor || i == asking_floor)
            ok = ok && run.output == terminal.watch(contenders[launcher].argv, game.game()).output;
        if (!ok) {
            std::cerr << contenders[i].label << " did not run as it should:\n" << run.output << "\n";
            return false;
        }
    }
    return true;
}

// Warm-up rounds, then the timed ones, each in a new order: in a fixed order
// a program pays for what the one before it left behind.
bool time_rounds(bench::pseudo_terminal& terminal, const bench::game_directory& game,
                 std::vector<contender>& contenders, int rounds, int warm_up) {
    // A fixed seed, so the same program given the same contenders and number of rounds goes
    // through the same orders again.
    std::mt19937 shuffle_source(20261222);
    std::vector<size_t> order(contenders.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Warm-up rounds have negative numbers: with 5 of them and 101 timed rounds the count goes
    // from -5 to 100, and round 0 is the first whose times are kept. A failure message with a
    // negative round therefore means the warm-up.
    for (int round = -warm_up; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle_source);
        for (size_t k : order) {
            contender& c = contenders[k];
            bench::run_result run = terminal.time(c.argv, game.game());
            // One failed run ends the whole measurement instead of being left out. Leaving it out
            // would make one contender's seconds shorter than the others' and shift its later
            // rounds against theirs, and the sums and ratios taken round by round rely on equal
            // places.
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
                std::cerr << c.label << " failed in round " << round << "\n";
                return false;
            }
            if (round >= 0) c.seconds.push_back(run.seconds);
        }
    }
    return true;
}

// Rounds and warm_up are used for the text alone, so they must be the numbers that time_rounds was
// given. The passage on the earlier launcher appears only when that contender is in the list.
void write_timings(const std::vector<contender>& contenders, int rounds, int warm_up) {
    std::cout << "## 1. Launcher overhead\n\n"
              << "A later run (`BALEM_FX.WAD`, `DOOM2.EXE`, `DOOM2.WAD`, `BALEMIRE.WAD` in a "
                 "temporary game directory) whose `DOOM2` is `true` on `PATH`, against the "
                 "floor: two programs built like the launcher that do nothing but run the "
                 "same `sh -c -- 'DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD'` and wait, one "
                 "with `fork` and one with `vfork`; a third, the output floor, that is "
                 "the vfork floor writing exactly what the launcher writes (its hand-over "
                 "to `/dev/tty` before the game; at the game's end the colours' reset and "
                 "the questions where the cursor is and what the terminal is, then the "
                 "hand-over before the exit line; the exit line to standard output: the "
                 "bytes of a launcher run just before), and a fourth, the asking floor, "
                 "that is the output floor asking those questions as the launcher does, "
                 "with the launcher's own `src/platform/posix/cursor_query.cc` (the "
                 "terminal's mode set for the answers and given back, the answers read "
                 "back); the pseudo-terminal answers as a terminal does, "
                 "only where the program asking reads the answers without echo"
              << (contenders.size() > earlier
                      ? "; and the launcher as it was before a later run asked `BALEM_FX.WAD` "
                        "to be a whole sprite build (its markers paired, no sprite or flat cut "
                        "short, a count a merge can make) rather than a whole WAD (commit "
                        "bdc4421, built the same way), which measures what the stronger check "
                        "costs. The game directory's `BALEM_FX.WAD` is a whole sprite build "
                        "with as many lumps as the real build from Freedoom and the demo add-on "
                        "(1,468: `S_START`, 1,466 sprites, `S_END`)"
                      : "")
              << ". " << rounds << " timed rounds after " << warm_up
              << " warm-up rounds; each round runs each once, in an order shuffled anew "
                 "for every round, each as the session leader of the same pseudo-terminal "
                 "(80x25, `/dev/tty` is there) and in the same directory. Time is from "
                 "just before `fork` to the end of `wait4`.\n\n"
              << "| Run | median | quartiles | spread (IQR / median) |\n"
              << "|---|---:|---:|---:|\n";
    for (const contender& c : contenders) {
        // The spread sets the interquartile range against the median, so that slow and fast
        // programs can be compared: quartiles of 0.95 and 1.05 ms around a median of 1.00 ms give
        // 10%.
        bench::spread s = bench::spread_of(c.seconds);
        std::cout << "| " << c.label << " | " << bench::microseconds(s.median) << " | "
                  << bench::microseconds(s.low_quartile) << " – "
                  << bench::microseconds(s.high_quartile) << " | "
                  << bench::fixed(s.iqr() / s.median * 100, 0) << "% |\n";
    }
}

// The ratios of the medians with their intervals and verdicts; returns the
// estimates in the order of the table.
std::vector<bench::ratio_estimate> write_ratios(const std::vector<contender>& contenders) {
    // Numerator and denominator are indexes from the enum above, and the label has to be kept in
    // step with them by hand. The goal's sign chooses the kind of verdict, so one number holds
    // both the limit and its direction.
    struct ratio_row {
        std::string label;
        int numerator, denominator;
        std::string goal_text;
        double goal;  // 0: no goal; above 0: at most; below 0: at least -goal
        int decimals;
    };
    // The place of a row is relied on: write_where_the_time_goes reads the estimates 0 (fork
    // floor), 3 (asking floor), 6 (`sh -c` alone) and 8 (vfork floor against `sh -c`). A row put
    // in between would give its text the wrong figures without any error.
    std::vector<ratio_row> rows = {
        {"`balemire` / fork floor", launcher, fork_floor, "at most 1.05", 1.05, 3},
        {"`balemire` / vfork floor", launcher, vfork_floor, "", 0, 3},
        {"`balemire` / output floor", launcher, output_floor, "", 0, 3},
        {"`balemire` / asking floor", launcher, asking_floor, "", 0, 3},
        {"output floor / vfork floor", output_floor, vfork_floor, "", 0, 3},
        {"asking floor / output floor", asking_floor, output_floor, "", 0, 3},
        {"`balemire` / `sh -c` alone", launcher, shell, "at most 1.35", 1.35, 3},
        {"fork floor / `sh -c` alone", fork_floor, shell, "", 0, 3},
        {"vfork floor / `sh -c` alone", vfork_floor, shell, "", 0, 3},
        {"vfork floor / fork floor", vfork_floor, fork_floor, "", 0, 3},
        {"peer script / `balemire`", peer, launcher, "at least 3", -3, 1},
    };
    // Last, so that the rows before keep their places for the text below.
    if (contenders.size() > earlier)
        rows.push_back({"`balemire` / `balemire` of bdc4421", launcher, earlier,
                        "", 0, 3});
    std::vector<bench::ratio_estimate> estimates;
    std::cout << "\n| Ratio of medians | ratio | 95% interval | goal | verdict |\n"
              << "|---|---:|---:|---|---|\n";
    for (const ratio_row& row : rows) {
        bench::ratio_estimate r = bench::ratio_of_medians(contenders[row.numerator].seconds,
                                                          contenders[row.denominator].seconds);
        estimates.push_back(r);
        // A negative goal is turned back before it is used: the peer script's -3 asks whether the
        // ratio is at least 3. A goal of 0 gives an empty verdict, shown as a dash.
        std::string verdict = row.goal > 0   ? bench::verdict_below(r, row.goal)
                              : row.goal < 0 ? bench::verdict_at_least(r, -row.goal)
                                             : "";
        std::cout << "| " << row.label << " | " << bench::fixed(r.ratio, row.decimals) << " | "
                  << bench::interval(r, row.decimals) << " | "
                  << (row.goal_text.empty() ? "–" : row.goal_text) << " | "
                  << (verdict.empty() ? "–" : verdict) << " |\n";
        // Rows without a goal stay in this table; the summary gets those that can be met or
        // missed, which are the launcher against the fork floor, the launcher against `sh -c`
        // alone, and the peer script against the launcher.
        if (row.goal != 0)
            bench::summary_row("1. later run: " + row.label + " " + row.goal_text,
                               bench::fixed(r.ratio, row.decimals) + " (" +
                                   bench::interval(r, row.decimals) + ")",
                               verdict);
    }
    std::cout << "\nThe intervals come from resampling the rounds 2,000 times (a round's "
                 "runs stay together); a verdict is given only when the whole interval is "
                 "on one side of the goal.\n\n";
    return estimates;
}

// The sign is put in front and the formatter gets the size alone, so -0.00002 s is written as a
// minus and 20 µs. Differences of medians can come out below zero when two programs take nearly
// the same time.
std::string signed_microseconds(double seconds) {
    return (seconds < 0 ? "-" : "") + bench::microseconds(seconds < 0 ? -seconds : seconds);
}

// Where the launcher's time goes, from the differences of the medians, and
// for a goal not shown met why and what would close it. ESTIMATES are the
// ratios in the order of write_ratios' table.
void write_where_the_time_goes(const std::vector<contender>& contenders,
                               const std::vector<bench::ratio_estimate>& estimates) {
    // The medians form a chain from `sh -c` alone to the launcher, and the four differences
    // printed below add up to the whole of l - s. With s 1.00, v 1.20, o 1.25, a 1.35 and l 1.50
    // ms they are 0.20, 0.05, 0.10 and 0.15, together 0.50 ms.
    const double l = bench::median(contenders[launcher].seconds);
    const double f = bench::median(contenders[fork_floor].seconds);
    const double v = bench::median(contenders[vfork_floor].seconds);
    const double o = bench::median(contenders[output_floor].seconds);
    const double a = bench::median(contenders[asking_floor].seconds);
    const double s = bench::median(contenders[shell].seconds);
    // Given for scale at the end of the paragraph; it is not a part of the sum above.
    const double one_process = bench::median(contenders[nothing].seconds);
    const auto us = signed_microseconds;
    std::cout << "Where the launcher's time beyond `sh -c` alone goes (differences of the "
                 "medians): "
              << us(v - s)
              << " for a process of its own that starts the shell with `vfork` and waits "
                 "(the vfork floor: its `exec`, the C library's start and exit, the "
                 "spawn), "
              << us(o - v)
              << " for the terminal output the screens need (the output floor against the "
                 "vfork floor: three writes to `/dev/tty`, one to standard output), "
              << us(a - o)
              << " for the question at the game's end (the asking floor against the output "
                 "floor: the terminal's mode set for the answers and given back, the "
                 "questions' way through the pseudo-terminal to the program that answers "
                 "them at once and the answers' way back, the answers read; a terminal "
                 "across a network takes longer), and "
              << us(l - a)
              << " for the rest of its work (the screen composed, the five file checks, "
                 "the game directory looked through for what a killed adapter left, "
                 "the command as a job of its own with `posix_spawn`: its process "
                 "group, the terminal handed to it and back, the signals passed on; the "
                 "commands' environment). With `fork` the floor takes "
              << us(f - v) << " more than with `vfork`; a process that does nothing "
              << "(`true`) takes " << bench::microseconds(one_process) << ".\n\n";
    // The earlier launcher did not ask the terminal, so the question's cost is taken out of the
    // difference before the rest is put down to the newer checks: 0.15 ms more, less 0.10 ms for
    // the question, leaves 0.05 ms.
    if (contenders.size() > earlier) {
        const double e = bench::median(contenders[earlier].seconds);
        std::cout << "Against the launcher of bdc4421 the launcher takes " << us(l - e)
                  << " more. That launcher did not yet ask the terminal at the game's end, "
                     "which the asking floor puts at "
                  << us(a - o) << ", so that " << us(l - e - (a - o))
                  << " is left for the sprite-build check and the rest of what the launcher "
                     "does on a later run since.\n\n";
    }

    // A floor that was never run, put together from three that were: the fork floor plus what
    // asking adds to the output floor. Times of 1.30, 1.35 and 1.25 ms in one round give 1.30 +
    // 1.35 - 1.25 = 1.40 ms for that round.
    std::vector<double> fork_and_question;
    // Added up round by round rather than from the medians, so that the result is a series like
    // any contender's and can be given to ratio_of_medians with an interval of its own. The fork
    // floor's length serves for all three, as time_rounds gives every contender the same number of
    // values.
    for (size_t i = 0; i < contenders[fork_floor].seconds.size(); ++i)
        fork_and_question.push_back(contenders[fork_floor].seconds[i] +
                                    contenders[asking_floor].seconds[i] -
                                    contenders[output_floor].seconds[i]);
    const bench::ratio_estimate over_fork_and_question =
        bench::ratio_of_medians(contenders[launcher].seconds, fork_and_question);
    // These four are taken by their place in write_ratios' table, not by label, so they change
    // meaning if its rows are moved.
    const bench::ratio_estimate& over_fork = estimates[0];
    const bench::ratio_estimate& over_asking = estimates[3];
    const bench::ratio_estimate& over_shell = estimates[6];
    const bench::ratio_estimate& vfork_over_shell = estimates[8];
    // Called only when the interval's upper end reaches the goal, which leaves two cases. For a
    // goal of 1.05, an interval of 1.06 to 1.09 lies wholly above and is a miss; 1.03 to 1.07
    // holds the goal and is reported as undecided.
    auto lead_in = [](const bench::ratio_estimate& r, double goal, const std::string& what) {
        return r.low >= goal ? "**Why the goal against " + what + " is missed:** "
                             : "**The goal against " + what +
                                   " cannot be told from this run** (the interval holds "
                                   "it): ";
    };
    const std::string question_is_a_duty =
        " The question is a duty that no floor but the asking one has, and one the launcher "
        "cannot leave out: after the game it must learn where the game's output left the "
        "cursor, so that the exit line covers none of it, and that takes a round trip to "
        "the terminal, whose answers are read back without taking the user's keys. The "
        "goal is kept as it was, though it no longer fits what the launcher must do after "
        "the game";
    // The upper end of the interval decides, not the ratio itself: a ratio of 1.03 with an
    // interval up to 1.06 is still explained, because the goal is not shown met. The 0.05 × f in
    // the text is the room that the goal leaves, 65 µs for a fork floor of 1.30 ms.
    if (over_fork.high >= 1.05)
        std::cout << lead_in(over_fork, 1.05, "the fork floor") << "it leaves "
                  << us(0.05 * f) << " beyond the fork floor; the launcher spends "
                  << us(l - f) << ". Its `posix_spawn` (a clone that shares the memory until "
                  << "the `exec`, as `vfork` does) spares " << us(f - v)
                  << ", and then the terminal output costs " << us(o - v) << ", the question "
                  << us(a - o) << " and the rest of its work " << us(l - a) << "."
                  << question_is_a_duty << ". Against the fork floor with the question's "
                  << "round trip added (round by round, the fork floor's time and what the "
                  << "asking floor takes beyond the output floor), the launcher takes "
                  << bench::fixed(over_fork_and_question.ratio, 3) << " ("
                  << bench::interval(over_fork_and_question, 3)
                  << "); against the asking floor, which asks as well but starts the shell "
                  << "with `vfork`, " << bench::fixed(over_asking.ratio, 3) << " ("
                  << bench::interval(over_asking, 3)
                  << "). The output is what the screens need (one write per hand-over, "
                     "section 2); what would close the rest is fewer system calls and "
                     "fewer pages touched on the way to the game and back (each page "
                     "touched for the first time costs a fault, several microseconds on "
                     "this machine).\n\n";
    // Here the room is 0.35 × s, and the vfork floor uses part of it before the launcher does any
    // work of its own. With s 1.00 and v 1.20 ms, 350 µs less 200 µs leaves 150 µs; the figure
    // turns negative when the vfork floor alone goes beyond the goal.
    if (over_shell.high >= 1.35)
        std::cout << lead_in(over_shell, 1.35, "`sh -c` alone") << "it leaves "
                  << us(0.35 * s) << " beyond `sh -c` alone; the vfork floor alone takes "
                  << us(v - s) << " of it (" << bench::fixed(vfork_over_shell.ratio, 3)
                  << " times `sh -c` alone, " << bench::interval(vfork_over_shell, 3)
                  << "), which leaves " << us(0.35 * s - (v - s))
                  << " for the launcher's output, question and work, which take " << us(l - v)
                  << " (the question " << us(a - o)
                  << "). What would close it: a cheaper start of the launcher's own "
                     "process (a C library whose start and exit touch fewer pages than "
                     "glibc's), or no process between the user and the shell (the "
                     "launcher `exec`ing the shell, which would lose the exit line and "
                     "the terminal's care after the game), or fewer bytes and writes to "
                     "the terminal, which the screens and the question do not allow.\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The program's name and six paths are required. They come in the order of the usage text,
    // which is not that of the contenders: the peer script is the second argument but the seventh
    // contender.
    if (argc < 7) {
        std::cerr << "usage: launcher_overhead BALEMIRE PEER_SCRIPT FORK_FLOOR VFORK_FLOOR "
                     "OUTPUT_FLOOR ASKING_FLOOR [ROUNDS [EARLIER]]\n";
        return 2;
    }
    const int rounds = argc > 7 ? std::atoi(argv[7]) : 101;
    // Passed both to the rounds and to the text that describes them, so the report cannot name
    // another number than was run.
    const int warm_up = 5;
    try {
        bench::game_directory game({"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"});
        // The game is replaced by a program that ends at once, so that the times hold the cost of
        // starting it and not of a game; a real game's running time would hide the differences
        // looked for here.
        game.link("DOOM2", bench::program_path("true"));
        game.set_environment();
        bench::pseudo_terminal terminal;

        // In the order of the enum above.
        std::vector<contender> contenders = {
            {"`balemire`", {bench::absolute(argv[1])}, {}},
            {"fork floor (`bench/floor.cc`, fork)", {bench::absolute(argv[3])}, {}},
            {"vfork floor (`bench/floor.cc`, vfork)", {bench::absolute(argv[4])}, {}},
            // Its arguments, the launcher's output, are filled in by each_does_its_job.
            {"output floor (`bench/floor.cc`, vfork and output)", {bench::absolute(argv[5])}, {}},
            {"asking floor (`bench/floor.cc`, vfork, output and the question at the game's end)",
             {bench::absolute(argv[6])},
             {}},
            {"`sh -c 'DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD'` alone",
             {"/bin/sh", "-c", "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD"},
             {}},
            {"`bench/peer-launcher.sh`", {bench::absolute(argv[2])}, {}},
            // For scale: what one more process costs on this machine.
            {"`true` alone (one process that does nothing)", {bench::program_path("true")}, {}},
        };
        // Goes in at index 8, the value of `earlier` in the enum, so nothing else may be added
        // before it. ROUNDS has to be given on the command line for EARLIER to be reached.
        if (argc > 8)
            contenders.push_back({"`balemire` with the whole-WAD check, before the sprite-build check (commit bdc4421)",
                                  {bench::absolute(argv[8])},
                                  {}});
        // Must come before the timing: besides checking the programs it gives the output floors
        // their arguments, without which they would exit with 125. When a check or a round fails,
        // main returns before any of the report's text is written.
        if (!each_does_its_job(terminal, game, contenders)) return 1;
        if (!time_rounds(terminal, game, contenders, rounds, warm_up)) return 1;
        write_timings(contenders, rounds, warm_up);
        // The ratios are an argument, so write_ratios prints its table in full before the
        // explanation starts, and the text below the table can refer to it. The estimates live
        // until this statement ends, as long as the references into them are used.
        write_where_the_time_goes(contenders, write_ratios(contenders));
    } catch (const std::exception& error) {
        std::cerr << "launcher_overhead: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
