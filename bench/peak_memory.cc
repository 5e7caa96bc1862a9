// The launcher's own peak resident memory in a later run, against the floor
// programs': VmHWM from /proc/PID/status of the launcher's process itself,
// read while the game it started runs (a stand-in that waits until it has
// been read), so that it is the launcher's own peak and none of its
// children's. Runs in a pseudo-terminal, in shuffled order. Writes its
// section of bench/README.md.
//   peak_memory BALEMIRE FORK_FLOOR VFORK_FLOOR WAITING_GAME [RUNS]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A field of /proc/PID/status in KiB ("VmHWM:     584 kB").
double status_kibibytes(pid_t pid, const std::string& field) {
    // /proc is read afresh on each call, so the figures are those of the moment of the call.
    std::istringstream status(bench::read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // The colon is part of the comparison, so a field whose name merely starts the same does not
    // match. atof skips the blanks and stops at the unit: "VmHWM:     584 kB" gives 584.
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atof(line.c_str() + field.size() + 1);
    // A process that has already exited but has not been waited for has no Vm lines in its status,
    // so a reading taken too late ends here instead of giving 0.
    throw std::runtime_error("no " + field + " for process " + std::to_string(pid));
}

struct measured {
    std::string label;
    std::vector<std::string> argv;
    // Both get one value per run, so index i is the same round in every program; the ratio
    // estimate below pairs values by that index.
    std::vector<double> peak, resident;  // KiB, VmHWM and VmRSS
};

std::string kib(double value) { return bench::with_commas(std::llround(value)) + " KiB"; }

}  // namespace

// The exit code is 2 for missing arguments and 1 for a failed run. A missed goal still gives 0,
// since the verdict is part of the printed text.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: peak_memory BALEMIRE FORK_FLOOR VFORK_FLOOR WAITING_GAME [RUNS]\n";
        return 2;
    }
    const int runs = argc > 5 ? std::atoi(argv[5]) : 21;
    try {
        bench::game_directory game({"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"});
        game.link("DOOM2", bench::absolute(argv[4]));
        game.set_environment();
        bench::pseudo_terminal terminal;

        // The game says it runs on `ready` and waits for a byte on `go`; only
        // those two ends reach it.
        int ready[2], go[2];
        // All four ends start out closed on exec, then the game's two are opened up again. The
        // launcher under test inherits those two and has to pass them on to the game.
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        fcntl(ready[1], F_SETFD, 0);
        fcntl(go[0], F_SETFD, 0);
        // Descriptor numbers survive fork and exec, so the number as text is enough for the game
        // to find its ends. They must be set before the first program starts, since the children
        // copy this environment.
        setenv("BENCH_READY_FD", std::to_string(ready[1]).c_str(), 1);
        setenv("BENCH_GO_FD", std::to_string(go[0]).c_str(), 1);

        // The positions matter: 0 is the launcher, 1 the fork floor and 2 the vfork floor, and the
        // ratios below index them that way. Shuffling is done on `order`, so this list keeps its
        // sequence.
        std::vector<measured> programs = {
            {"`balemire`, a later run", {bench::absolute(argv[1])}, {}, {}},
            {"fork floor (`bench/floor.cc`, fork)", {bench::absolute(argv[2])}, {}, {}},
            {"vfork floor (`bench/floor.cc`, vfork)", {bench::absolute(argv[3])}, {}, {}},
        };
        // A fixed seed repeats the same sequence of orders from one invocation to the next with
        // the same standard library.
        std::mt19937 shuffle_source(20261222);
        std::vector<size_t> order = {0, 1, 2};
        for (int run = 0; run < runs; ++run) {
            // Each round runs every program once, so slow changes in the machine's state fall on
            // all three alike.
            std::shuffle(order.begin(), order.end(), shuffle_source);
            for (size_t k : order) {
                measured& m = programs[k];
                // Filled by the callback while the program runs, but stored only after it has
                // ended well.
                double peak = 0, resident = 0;
                bench::run_result r = terminal.time(m.argv, game.game(), [&](pid_t pid) {
                    // This process holds ready[1] open too, so a game that dies gives no end of
                    // file here; the 30 second limit is what ends the wait. Taking exactly one
                    // byte leaves the pipe empty for the next program.
                    pollfd p{ready[0], POLLIN, 0};
                    char byte;
                    if (poll(&p, 1, 30000) != 1 || read(ready[0], &byte, 1) != 1) {
                        kill(pid, SIGKILL);
                        throw std::runtime_error(m.label + ": the game never started");
                    }
                    // Both figures must be read before the byte goes out on `go`: once the game
                    // ends, the launcher may end as well and its memory figures are gone.
                    peak = status_kibibytes(pid, "VmHWM");
                    resident = status_kibibytes(pid, "VmRSS");
                    if (write(go[1], "g", 1) != 1) throw std::runtime_error("cannot end the game");
                });
                // One bad run stops the whole measurement, so the medians are never taken over
                // fewer rounds for one program than for another.
                if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
                    throw std::runtime_error(m.label + " failed");
                m.peak.push_back(peak);
                m.resident.push_back(resident);
            }
        }

        const measured& launcher = programs[0];
        // Printing starts only after all runs are done, so a failed run leaves no half-written
        // section on standard output.
        std::cout << "## 3. Peak memory\n\n"
                  << "The launcher's own peak resident memory (`VmHWM` of its process in "
                     "`/proc/PID/status`), read while the game it started runs: the game is a "
                     "stand-in (`bench/waiting_game.cc`) that says when it runs and waits until "
                     "the figure has been read, so that the figure is the launcher's alone and "
                     "none of its children's. The same for the floor programs of section 1. "
                  << runs
                  << " runs of each in the pseudo-terminal, in shuffled order, a later run. "
                     "`VmRSS` is what stays resident while the game runs.\n\n"
                  << "| Program | peak (VmHWM), median | lowest – highest | resident while the "
                     "game runs (VmRSS), median |\n|---|---:|---:|---:|\n";
        // Quantiles 0 and 1 are the lowest and the highest value.
        for (const measured& m : programs)
            std::cout << "| " << m.label << " | " << kib(bench::median(m.peak)) << " | "
                      << kib(bench::quantile(m.peak, 0)) << " – " << kib(bench::quantile(m.peak, 1))
                      << " | " << kib(bench::median(m.resident)) << " |\n";

        bench::ratio_estimate over_fork = bench::ratio_of_medians(launcher.peak, programs[1].peak);
        bench::ratio_estimate over_vfork = bench::ratio_of_medians(launcher.peak, programs[2].peak);
        // Only the ratio to the fork floor has a goal; the one to the vfork floor is printed for
        // information, with dashes in place of goal and verdict.
        const std::string verdict = bench::verdict_below(over_fork, 1.25);
        std::cout << "\n| Ratio of medians | ratio | 95% interval | goal | verdict |\n"
                  << "|---|---:|---:|---|---|\n"
                  << "| `balemire` / fork floor | " << bench::fixed(over_fork.ratio, 3) << " | "
                  << bench::interval(over_fork) << " | at most 1.25 | " << verdict << " |\n"
                  << "| `balemire` / vfork floor | " << bench::fixed(over_vfork.ratio, 3) << " | "
                  << bench::interval(over_vfork) << " | – | – |\n\n";
        bench::summary_row("3. own peak (VmHWM) at most 1.25 × the fork floor's",
                           kib(bench::median(launcher.peak)) + " against " +
                               kib(bench::median(programs[1].peak)) + ": " +
                               bench::fixed(over_fork.ratio, 3) + " (" + bench::interval(over_fork) + ")",
                           verdict);
        // This goal is judged by the worst run, not the median, and without an interval. Exactly
        // 4,096 KiB does not count as met; a highest peak of 5,120 KiB would read "missed by 25%".
        const double highest = bench::quantile(launcher.peak, 1.0);
        const std::string small_verdict =
            highest < 4096 ? "met"
                           : "**missed** by " + bench::fixed((highest / 4096 - 1) * 100, 0) + "%";
        bench::summary_row("3. under 4 MiB resident (later run)",
                           kib(highest) + " at the highest", small_verdict);
        std::cout << "Goal: under 4 MiB (4,096 KiB) resident; the launcher's highest own peak "
                     "was "
                  << kib(highest) << ": " << small_verdict << ".\n\n";
    } catch (const std::exception& error) {
        std::cerr << "peak_memory: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
