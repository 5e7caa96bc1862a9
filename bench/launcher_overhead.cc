// Times a later run of the launcher (the game a stand-in that is `true`)
// against the floor programs (fork_floor, vfork_floor: nothing but the game's
// command line run by sh and waited for), against that command line run by
// sh alone and against the same launcher written as a shell script, all in
// one pseudo-terminal and one game directory, in rounds whose order is
// shuffled anew each time. Writes its section of bench/README.md.
//   launcher_overhead BALEMIRE PEER_SCRIPT FORK_FLOOR VFORK_FLOOR [ROUNDS]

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

struct contender {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
};

constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....";

enum { launcher, fork_floor, vfork_floor, shell, peer, nothing };

std::string interval(const bench::ratio_estimate& r, int decimals) {
    return bench::fixed(r.low, decimals) + " – " + bench::fixed(r.high, decimals);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: launcher_overhead BALEMIRE PEER_SCRIPT FORK_FLOOR VFORK_FLOOR "
                     "[ROUNDS]\n";
        return 2;
    }
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 101;
    const int warm_up = 5;
    try {
        bench::game_directory game({"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"});
        game.link("DOOM2", bench::program_path("true"));
        game.set_environment();
        bench::pseudo_terminal terminal;

        // In the order of the enum above.
        std::vector<contender> contenders = {
            {"`balemire`", {bench::absolute(argv[1])}, {}},
            {"fork floor (`bench/fork_floor.cc`)", {bench::absolute(argv[3])}, {}},
            {"vfork floor (`bench/vfork_floor.cc`)", {bench::absolute(argv[4])}, {}},
            {"`sh -c 'DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD'` alone",
             {"/bin/sh", "-c", "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD"},
             {}},
            {"`bench/peer-launcher.sh`", {bench::absolute(argv[2])}, {}},
            // For scale: what one more process costs on this machine.
            {"`true` alone (one process that does nothing)", {bench::program_path("true")}, {}},
        };

        // Each must do its job before it is timed; the launcher and the peer
        // end with the exit line.
        for (size_t i = 0; i < contenders.size(); ++i) {
            bench::run_result run = terminal.watch(contenders[i].argv, game.game());
            bool ok = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
            if (i == launcher || i == peer)
                ok = ok && run.output.find(exit_line) != std::string::npos;
            if (!ok) {
                std::cerr << contenders[i].label << " did not run as it should:\n"
                          << run.output << "\n";
                return 1;
            }
        }
        // Warm-up rounds, then the timed ones, each in a new order: in a
        // fixed order a program pays for what the one before it left behind.
        std::mt19937 shuffle_source(20261222);
        std::vector<size_t> order(contenders.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        for (int round = -warm_up; round < rounds; ++round) {
            std::shuffle(order.begin(), order.end(), shuffle_source);
            for (size_t k : order) {
                contender& c = contenders[k];
                bench::run_result run = terminal.time(c.argv, game.game());
                if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
                    std::cerr << c.label << " failed in round " << round << "\n";
                    return 1;
                }
                if (round >= 0) c.seconds.push_back(run.seconds);
            }
        }

        std::cout << "## 1. Launcher overhead\n\n"
                  << "A later run (`BALEM_FX.WAD`, `DOOM2.EXE`, `DOOM2.WAD`, `BALEMIRE.WAD` in a "
                     "temporary game directory) whose `DOOM2` is `true` on `PATH`, against the "
                     "floor: two programs built like the launcher that do nothing but run the "
                     "same `sh -c -- 'DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD'` and wait, one "
                     "with `fork` and one with `vfork`. "
                  << rounds << " timed rounds after " << warm_up
                  << " warm-up rounds; each round runs the six once, in an order shuffled anew "
                     "for every round, each as the session leader of the same pseudo-terminal "
                     "(80x25, `/dev/tty` is there) and in the same directory. Time is from "
                     "just before `fork` to the end of `wait4`.\n\n"
                  << "| Run | median | quartiles | spread (IQR / median) |\n"
                  << "|---|---:|---:|---:|\n";
        for (const contender& c : contenders) {
            bench::spread s = bench::spread_of(c.seconds);
            std::cout << "| " << c.label << " | " << bench::microseconds(s.median) << " | "
                      << bench::microseconds(s.low_quartile) << " – "
                      << bench::microseconds(s.high_quartile) << " | "
                      << bench::fixed(s.iqr() / s.median * 100, 0) << "% |\n";
        }

        struct ratio_row {
            std::string label;
            int numerator, denominator;
            std::string goal_text;
            double goal;  // 0: no goal; above 0: at most; below 0: at least -goal
            int decimals;
        };
        const std::vector<ratio_row> rows = {
            {"`balemire` / fork floor", launcher, fork_floor, "at most 1.05", 1.05, 3},
            {"`balemire` / vfork floor", launcher, vfork_floor, "", 0, 3},
            {"`balemire` / `sh -c` alone", launcher, shell, "at most 1.35", 1.35, 3},
            {"fork floor / `sh -c` alone", fork_floor, shell, "", 0, 3},
            {"vfork floor / `sh -c` alone", vfork_floor, shell, "", 0, 3},
            {"vfork floor / fork floor", vfork_floor, fork_floor, "", 0, 3},
            {"peer script / `balemire`", peer, launcher, "at least 3", -3, 1},
        };
        std::vector<bench::ratio_estimate> estimates;
        std::cout << "\n| Ratio of medians | ratio | 95% interval | goal | verdict |\n"
                  << "|---|---:|---:|---|---|\n";
        for (const ratio_row& row : rows) {
            bench::ratio_estimate r = bench::ratio_of_medians(
                contenders[row.numerator].seconds, contenders[row.denominator].seconds);
            estimates.push_back(r);
            std::string verdict = row.goal > 0   ? bench::verdict_below(r, row.goal)
                                  : row.goal < 0 ? bench::verdict_at_least(r, -row.goal)
                                                 : "";
            std::cout << "| " << row.label << " | " << bench::fixed(r.ratio, row.decimals) << " | "
                      << interval(r, row.decimals) << " | " << (row.goal_text.empty() ? "–" : row.goal_text)
                      << " | " << (verdict.empty() ? "–" : verdict) << " |\n";
            if (row.goal != 0)
                bench::summary_row("1. later run: " + row.label + " " + row.goal_text,
                                   bench::fixed(r.ratio, row.decimals) + " (" +
                                       interval(r, row.decimals) + ")",
                                   verdict);
        }
        std::cout << "\nThe intervals come from resampling the rounds 2,000 times (a round's "
                     "runs stay together); a verdict is given only when the whole interval is "
                     "on one side of the goal.\n\n";

        const double l = bench::median(contenders[launcher].seconds);
        const double f = bench::median(contenders[fork_floor].seconds);
        const double v = bench::median(contenders[vfork_floor].seconds);
        const double s = bench::median(contenders[shell].seconds);
        const double one_process = bench::median(contenders[nothing].seconds);
        auto signed_us = [](double seconds) {
            return (seconds < 0 ? "-" : "") + bench::microseconds(seconds < 0 ? -seconds : seconds);
        };
        std::cout << "Against the floor the launcher's medians differ by " << signed_us(l - f)
                  << " (fork) and " << signed_us(l - v)
                  << " (vfork): what it does beyond the floor (its screen, the file checks, "
                     "the lock, the signals around the command) costs that much. Against `sh "
                     "-c` alone it costs "
                  << signed_us(l - s) << " more, and the fork floor " << signed_us(f - s)
                  << " more: one process more (its `fork` and `exec`, and the spawn of the "
                     "shell). A process that does nothing (`true`) takes "
                  << bench::microseconds(one_process) << " here.\n\n";
        const bench::ratio_estimate& floor_over_shell = estimates[3];
        const bench::ratio_estimate& over_shell = estimates[2];
        if (over_shell.low >= 1.35 && floor_over_shell.low >= 1.35)
            std::cout << "**Why the goal against `sh -c` alone is missed:** the fork floor alone "
                         "comes to "
                      << bench::fixed(floor_over_shell.ratio, 3) << " (" << interval(floor_over_shell, 3)
                      << ") times `sh -c` alone: on this machine one more process that starts "
                         "the shell costs more than 35% of the shell and its game, so no "
                         "launcher that starts `sh` as a process of its own can meet it. What "
                         "would close it: starting the game without a process between (the "
                         "launcher `exec`ing the shell itself, which would lose the exit line "
                         "and the terminal's care after the game, or running `DOOM2` directly "
                         "without `sh`, which changes what the command line may do), or a "
                         "machine whose process start is cheaper against the shell's.\n\n";
        else if (over_shell.low >= 1.35)
            std::cout << "**Why the goal against `sh -c` alone is missed:** the fork floor "
                         "comes to "
                      << bench::fixed(floor_over_shell.ratio, 3)
                      << " times `sh -c` alone, so the launcher's own work beyond the floor "
                         "is what passes the goal; see the ratio against the floor.\n\n";
    } catch (const std::exception& error) {
        std::cerr << "launcher_overhead: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
