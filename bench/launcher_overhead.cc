// Times a later run of the launcher (the game a stand-in that is `true`)
// against the game's command line run by sh alone and against the same
// launcher written as a shell script, all in one pseudo-terminal and one game
// directory, in interleaved rounds. Writes its section of bench/README.md.
//   launcher_overhead BALEMIRE PEER_SCRIPT [ROUNDS]

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: launcher_overhead BALEMIRE PEER_SCRIPT [ROUNDS]\n";
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 101;
    try {
        const std::string launcher_path = bench::absolute(argv[1]);
        const std::string peer_path = bench::absolute(argv[2]);
        bench::game_directory game({"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"});
        game.link("DOOM2", bench::program_path("true"));
        game.set_environment();
        bench::pseudo_terminal terminal;

        std::vector<contender> contenders = {
            {"`balemire`", {launcher_path}, {}},
            {"`sh -c 'DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD'` alone",
             {"/bin/sh", "-c", "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD"},
             {}},
            {"`bench/peer-launcher.sh`", {peer_path}, {}},
            // For scale: what one more process costs on this machine.
            {"`true` alone (one process that does nothing)", {bench::program_path("true")}, {}},
        };

        // Each must do its job before it is timed; the launcher and the peer
        // end with the exit line.
        for (size_t i = 0; i < contenders.size(); ++i) {
            bench::run_result run = terminal.watch(contenders[i].argv, game.game());
            bool ok = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
            if (i == 0 || i == 2) ok = ok && run.output.find(exit_line) != std::string::npos;
            if (!ok) {
                std::cerr << contenders[i].label << " did not run as it should:\n"
                          << run.output << "\n";
                return 1;
            }
        }
        // Warm-up rounds, then the timed ones; the order turns each round so
        // that none always follows the same one.
        for (int round = -5; round < rounds; ++round) {
            for (size_t k = 0; k < contenders.size(); ++k) {
                contender& c = contenders[(k + static_cast<size_t>(round + 5)) % contenders.size()];
                bench::run_result run = terminal.time(c.argv, game.game());
                if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
                    std::cerr << c.label << " failed in round " << round << "\n";
                    return 1;
                }
                if (round >= 0) c.seconds.push_back(run.seconds);
            }
        }

        const contender& launcher = contenders[0];
        const contender& shell = contenders[1];
        const contender& peer = contenders[2];
        const contender& nothing = contenders[3];

        std::cout << "## 1. Launcher overhead\n\n"
                  << "A later run (`BALEM_FX.WAD`, `DOOM2.EXE`, `DOOM2.WAD`, `BALEMIRE.WAD` in a "
                     "temporary game directory) whose `DOOM2` is `true` on `PATH`. "
                  << rounds
                  << " timed rounds after 5 warm-up rounds; each round runs the four once, in "
                     "turning order (with `true` alone for scale), each as the session leader of "
                     "the same pseudo-terminal "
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

        bench::ratio_estimate over_shell = bench::ratio_of_medians(launcher.seconds, shell.seconds);
        bench::ratio_estimate peer_over = bench::ratio_of_medians(peer.seconds, launcher.seconds);
        std::cout << "\n| Ratio of medians | ratio | 95% interval | goal | verdict |\n"
                  << "|---|---:|---:|---|---|\n"
                  << "| `balemire` / `sh -c` alone | " << bench::fixed(over_shell.ratio, 2) << " | "
                  << bench::fixed(over_shell.low, 2) << " – " << bench::fixed(over_shell.high, 2)
                  << " | below 1.5 | " << bench::verdict_below(over_shell, 1.5) << " |\n"
                  << "| peer script / `balemire` | " << bench::fixed(peer_over.ratio, 1) << " | "
                  << bench::fixed(peer_over.low, 1) << " – " << bench::fixed(peer_over.high, 1)
                  << " | at least 3 | " << bench::verdict_at_least(peer_over, 3) << " |\n\n";

        bench::summary_row("1. later run below 1.5 × `sh -c` alone",
                           bench::fixed(over_shell.ratio, 2) + " (" +
                               bench::fixed(over_shell.low, 2) + " – " +
                               bench::fixed(over_shell.high, 2) + ")",
                           bench::verdict_below(over_shell, 1.5));
        bench::summary_row("1. at least 3 × faster than the peer shell script",
                           bench::fixed(peer_over.ratio, 1) + " × (" +
                               bench::fixed(peer_over.low, 1) + " – " +
                               bench::fixed(peer_over.high, 1) + ")",
                           bench::verdict_at_least(peer_over, 3));

        bench::spread l = bench::spread_of(launcher.seconds);
        bench::spread s = bench::spread_of(shell.seconds);
        double difference = l.median - s.median;
        const double one_process = bench::median(nothing.seconds);
        const double floor = (one_process + s.median) / s.median;
        std::cout << "The launcher costs " << bench::microseconds(difference)
                  << " more than `sh -c` alone: it is one process more (its own `fork` and "
                     "`exec`, its start-up, and the spawn in `system()`), and one process that "
                     "does nothing (`true`) costs "
                  << bench::microseconds(one_process)
                  << " here. Even a launcher that did nothing but run `sh` would come to about "
                  << bench::fixed(floor, 2) << " times `sh -c` alone on this machine; this one "
                  << (difference > one_process
                          ? "spends " + bench::microseconds(difference - one_process) +
                                " more than that."
                          : "spends no more than that.")
                  << "\n\n";
        if (l.iqr() > difference || s.iqr() > difference)
            std::cout << "The spread between runs (IQR " << bench::microseconds(l.iqr()) << " and "
                      << bench::microseconds(s.iqr())
                      << ") is as large as the difference between the two medians: the machine "
                         "was too noisy to measure the overhead itself closely, though the "
                         "ratio's interval still bounds it.\n\n";
        else
            std::cout << "The spread between runs (IQR " << bench::microseconds(l.iqr()) << " and "
                      << bench::microseconds(s.iqr())
                      << ") is smaller than the difference between the two medians, so that "
                         "difference is not noise.\n\n";
        std::cout << "The interval comes from resampling the rounds 2,000 times; a verdict is "
                     "given only when the whole interval is on one side of the goal.\n\n";
    } catch (const std::exception& error) {
        std::cerr << "launcher_overhead: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
