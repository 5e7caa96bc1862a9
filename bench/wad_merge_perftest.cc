// The library's sprite merge against DeuTex alone on the same inputs: the
// demo add-on's BSPRITES.WAD with Freedoom: Phase 2 as DOOM2.WAD, each
// building the whole file. Both run as programs (bench/wad_merge.cc for the
// library), timed from just before fork to the end of waitpid, in rounds
// that run each once in shuffled order; the medians of the rounds are
// compared. Also times the library's build alone, in this process. Writes
// its section of bench/README.md.
//   wad_merge_perftest WAD_MERGE GAME_DIR [ROUNDS]
// GAME_DIR is an assembled demo game directory (demo/assemble).

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "wad/sprite_merge.h"

namespace {

struct command {
    std::vector<std::string> argv;
    std::string directory;
};

// Seconds from just before fork to the end of waitpid, output to /dev/null;
// -1 when the program failed.
double time_command(const command& c) {
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double started = bench::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0 ||
            chdir(c.directory.c_str()) != 0)
            _exit(125);
        execv(argv[0], argv.data());
        _exit(126);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = bench::now() - started;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::string quartiles(const bench::spread& s) {
    return bench::microseconds(s.low_quartile) + " – " + bench::microseconds(s.high_quartile);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: wad_merge_perftest WAD_MERGE GAME_DIR [ROUNDS]\n";
        return 2;
    }
    const std::string merge = bench::absolute(argv[1]);
    const std::string game = bench::absolute(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 121;
    const int warm_up = 3;
    const std::string deutex = "/usr/games/deutex";
    const std::string iwad = game + "/DOOM2.WAD", addon = game + "/BSPRITES.WAD";
    const std::string by_library = game + "/library.wad", by_deutex = game + "/deutex.wad";

    // DeuTex as the deusf adapter runs it: in a directory holding nothing but
    // doom2.wad, the IWAD.
    char pattern[] = "/tmp/balemire-wad-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string iwad_dir = pattern;
    symlink(iwad.c_str(), (iwad_dir + "/doom2.wad").c_str());
    const command library{{merge, iwad, addon, by_library}, game};
    const command alone{{deutex, "-doom2", iwad_dir, "-dir", game, "-sprite", "-add", addon,
                         by_deutex},
                        iwad_dir};

    std::vector<double> library_times, deutex_times;
    std::mt19937 shuffle_source(20261224);
    for (int round = 0; round < warm_up + rounds; ++round) {
        std::vector<int> order = {0, 1};
        std::shuffle(order.begin(), order.end(), shuffle_source);
        for (int which : order) {
            // Each writes a new file, as a first run does.
            unlink(by_library.c_str());
            unlink(by_deutex.c_str());
            const double seconds = time_command(which == 0 ? library : alone);
            if (seconds < 0) {
                std::cerr << "wad_merge_perftest: " << (which == 0 ? merge : deutex) << " failed\n";
                return 1;
            }
            if (round >= warm_up) (which == 0 ? library_times : deutex_times).push_back(seconds);
        }
    }
    time_command(library);
    time_command(alone);
    const bool same = bench::read_file(by_library) == bench::read_file(by_deutex);
    unlink(by_library.c_str());
    unlink(by_deutex.c_str());
    bench::remove_tree(iwad_dir);

    // The merge alone, without a process around it or the file's writing:
    // its pieces are handed to a writer that drops them.
    std::vector<double> in_process;
    for (int round = 0; round < warm_up + rounds; ++round) {
        std::string error;
        const double started = bench::now();
        if (!write_sprite_merge(iwad, addon,
                                [](void*, const unsigned char*, size_t) { return true; }, nullptr,
                                &error)) {
            std::cerr << "wad_merge_perftest: " << error << "\n";
            return 1;
        }
        if (round >= warm_up) in_process.push_back(bench::now() - started);
    }

    const bench::spread l = bench::spread_of(library_times), d = bench::spread_of(deutex_times),
                        p = bench::spread_of(in_process);
    const bench::ratio_estimate r = bench::ratio_of_medians(library_times, deutex_times);
    const double goal = 0.4;
    std::cout << "## 6. The sprite merge\n\n"
              << "The WAD library's sprite merge (`save_sprite_merge`, what the Windows `deusf.exe` "
                 "builds with), run as a program of its own (`bench/wad_merge.cc`: it builds the "
                 "merge and writes the file in pieces of 64 KiB as it goes, never the whole file "
                 "in memory), against DeuTex alone on the same inputs "
                 "(`bench/wad_merge_perftest.cc`): the demo game directory (`demo/assemble`) kept "
                 "in memory (tmpfs), Freedoom: Phase 2 as DOOM2.WAD and BSPRITES.WAD as the "
                 "add-on, each writing a new 4 MB BALEM_FX.WAD there. Each round runs the two "
                 "once, in shuffled order, after "
              << warm_up
              << " warm-up rounds; time is from just before `fork` to the end of `waitpid`, "
                 "output to `/dev/null`. The interval comes from resampling the rounds. The two "
                 "files built are "
              << (same ? "the same, byte for byte" : "NOT the same") << ".\n\n"
              << "| Run | median | quartiles |\n|---|---:|---:|\n"
              << "| `wad_merge DOOM2.WAD BSPRITES.WAD OUT` | " << bench::microseconds(l.median)
              << " | " << quartiles(l) << " |\n"
              << "| `deutex -doom2 DIR -dir GAME -sprite -add GAME/BSPRITES.WAD OUT` alone | "
              << bench::microseconds(d.median) << " | " << quartiles(d) << " |\n"
              << "| `write_sprite_merge` alone, in-process, no file written | "
              << bench::microseconds(p.median) << " | " << quartiles(p) << " |\n\n"
              << rounds << " rounds. Ratio of medians " << bench::fixed(r.ratio, 3)
              << " (95% interval " << bench::interval(r) << "); goal at most " << bench::fixed(goal, 2)
              << ": " << bench::verdict_below(r, goal) << ".\n\n";
    bench::summary_row("6. the library's merge at most 0.4 × DeuTex alone",
                       bench::fixed(r.ratio, 3) + " (" + bench::interval(r) + ")",
                       same ? bench::verdict_below(r, goal) : "missed: not the same file");
    return same ? 0 : 1;
}
