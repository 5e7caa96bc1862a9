// The launcher's peak resident memory in a later run, measured by GNU time
// (`/usr/bin/time -f %M`, the child's ru_maxrss) in a pseudo-terminal, with
// the programs it starts measured the same way for comparison. Writes its
// section of bench/README.md.
//   peak_memory BALEMIRE [RUNS]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: peak_memory BALEMIRE [RUNS]\n";
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 11;
    try {
        const std::string balemire = bench::absolute(argv[1]);
        const std::string time = "/usr/bin/time";
        if (access(time.c_str(), X_OK) != 0)
            throw std::runtime_error("GNU time is not installed at /usr/bin/time");
        bench::game_directory game({"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"});
        game.link("DOOM2", bench::program_path("true"));
        game.set_environment();
        bench::pseudo_terminal terminal;
        const std::string report = game.root() + "/maxrss";

        struct measured {
            std::string label;
            std::vector<std::string> argv;
            std::vector<double> kibibytes;
        };
        std::vector<measured> programs = {
            {"`balemire`, a later run", {balemire}, {}},
            {"`sh -c 'DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD'`, what it starts",
             {"/bin/sh", "-c", "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD"},
             {}},
            {"`true`, the stand-in game", {bench::program_path("true")}, {}},
        };
        for (int run = 0; run < runs; ++run) {
            for (measured& m : programs) {
                std::vector<std::string> command = {time, "-f", "%M", "-o", report};
                command.insert(command.end(), m.argv.begin(), m.argv.end());
                bench::run_result r = terminal.time(command, game.game());
                if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
                    throw std::runtime_error(m.label + " failed");
                m.kibibytes.push_back(std::atof(bench::read_file(report).c_str()));
            }
        }

        const double goal = 4096;
        const measured& launcher = programs[0];
        bench::spread s = bench::spread_of(launcher.kibibytes);
        double highest = bench::quantile(launcher.kibibytes, 1.0);
        // The launcher's figure is the largest of its own and its children's.
        double children_highest = std::max(bench::quantile(programs[1].kibibytes, 1.0),
                                           bench::quantile(programs[2].kibibytes, 1.0));
        std::cout << "## 3. Peak memory\n\n"
                  << "Maximum resident set size (`ru_maxrss` of the child, as `/usr/bin/time -f "
                     "%M` reports it), "
                  << runs
                  << " runs each in the pseudo-terminal, later run with `DOOM2` as `true`. The "
                     "figure for a process is the largest of its own and those of the children "
                     "it waited for; "
                  << (children_highest < s.low_quartile
                          ? "the two rows below show that the children stay smaller, so the "
                            "launcher's figure is its own."
                          : "the children (the two rows below) come close to the launcher, so "
                            "its figure may be theirs: its own is at most that.")
                  << "\n\n"
                  << "| Program | median | lowest – highest |\n|---|---:|---:|\n";
        for (const measured& m : programs)
            std::cout << "| " << m.label << " | "
                      << bench::with_commas(std::llround(bench::median(m.kibibytes))) << " KiB | "
                      << bench::with_commas(std::llround(bench::quantile(m.kibibytes, 0))) << " – "
                      << bench::with_commas(std::llround(bench::quantile(m.kibibytes, 1)))
                      << " KiB |\n";
        const std::string verdict =
            highest < goal ? "met"
                           : "**missed** by " + bench::fixed((highest / goal - 1) * 100, 0) + "%";
        bench::summary_row("3. under 4 MiB resident (later run)",
                           bench::with_commas(std::llround(s.median)) + " KiB median, " +
                               bench::with_commas(std::llround(highest)) + " KiB highest",
                           verdict);
        std::cout << "\nGoal: under 4 MiB (4,096 KiB) resident. Median "
                  << bench::fixed(s.median / 1024, 2) << " MiB, highest "
                  << bench::fixed(highest / 1024, 2) << " MiB: " << verdict << ".\n\n";
    } catch (const std::exception& error) {
        std::cerr << "peak_memory: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
