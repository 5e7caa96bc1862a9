// The adapters' own cost, against the programs they stand on:
//   1. a first run's build, `deusf -sprite -add bsprites.wad BALEM_fx.wad`,
//      against DeuTex alone given the same files the same way, in memory
//      (what the adapter itself costs) and on a disk (what the adapter's
//      writing the build to the disk before and after its rename costs:
//      DeuTex alone does not);
//   2. a later run's game start, `DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD`
//      without a display, against the engine started directly with the same
//      arguments (a headless timed demo), for Chocolate Doom (the adapter
//      becomes the engine) and DSDA-Doom (it writes the demo file and waits).
// Each round runs both sides of a pair once, in shuffled order; the medians
// of the rounds are compared. Writes its section of bench/README.md.
//   adapters_perftest ADAPTERS_DIR GAME_DIR [ROUNDS]
// GAME_DIR is an assembled demo game directory (demo/assemble); the build
// goes to BALEM_fx.wad there and is removed again.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct command {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // NAME=VALUE, the whole environment
    std::string directory;
};

// Runs the command with its output to /dev/null and returns the seconds from
// just before fork to the end of waitpid; -1 when it did not exit with one
// of the statuses the programs end a timed demo or a build with.
double time_command(const command& c) {
    std::vector<char*> argv, envp;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : c.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const double started = bench::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0 ||
            chdir(c.directory.c_str()) != 0)
            _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(126);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = bench::now() - started;
    if (!WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 0 || code == 255 ? seconds : -1;
}

struct pair_result {
    std::vector<double> adapter, direct;
    bool failed = false;
};

// Runs ROUNDS rounds (after WARM_UP untimed ones) of the two commands in
// shuffled order; BEFORE runs untimed before every run.
pair_result measure(const command& adapter, const command& direct, int rounds, int warm_up,
                    const std::function<void()>& before) {
    pair_result result;
    std::mt19937 shuffle_source(20261222);
    for (int round = 0; round < warm_up + rounds; ++round) {
        std::vector<int> order = {0, 1};
        std::shuffle(order.begin(), order.end(), shuffle_source);
        for (int which : order) {
            before();
            double seconds = time_command(which == 0 ? adapter : direct);
            if (seconds < 0) {
                std::cerr << "adapters_perftest: " << (which == 0 ? adapter : direct).argv[0]
                          << " failed\n";
                result.failed = true;
                return result;
            }
            if (round >= warm_up) (which == 0 ? result.adapter : result.direct).push_back(seconds);
        }
    }
    return result;
}

// A directory for a copy of the game directory on a disk: under /var/tmp or
// /tmp, whichever is no tmpfs; "" when both are.
std::string make_disk_directory() {
    constexpr long tmpfs_magic = 0x01021994;
    for (const char* place : {"/var/tmp", "/tmp"}) {
        struct statfs info;
        if (statfs(place, &info) != 0 || static_cast<long>(info.f_type) == tmpfs_magic) continue;
        std::string pattern_text = std::string(place) + "/balemire-adapters-disk-XXXXXX";
        std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
        pattern.push_back('\0');
        if (mkdtemp(pattern.data()) != nullptr) return pattern.data();
    }
    return "";
}

// Copies the game directory's files to DISK: the IWAD as the link it is,
// the rest as files written there.
bool copy_game(const std::string& game, const std::string& disk) {
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE"}) {
        std::ofstream out(disk + "/" + name, std::ios::binary);
        out << bench::read_file(game + "/" + name);
        if (!out) return false;
    }
    std::vector<char> target(4096);
    const ssize_t length = readlink((game + "/DOOM2.WAD").c_str(), target.data(), target.size() - 1);
    const std::string iwad = length > 0 ? std::string(target.data(), static_cast<size_t>(length))
                                        : game + "/DOOM2.WAD";
    return symlink(iwad.c_str(), (disk + "/DOOM2.WAD").c_str()) == 0;
}

// GOAL is what the ratio is held to; a figure measured only to be told
// (HELD false) is set beside it without a verdict.
void report(const std::string& label, const std::string& adapter_text,
            const std::string& direct_text, const pair_result& result, double goal,
            const std::string& goal_text, int rounds, bool held = true) {
    bench::spread a = bench::spread_of(result.adapter), d = bench::spread_of(result.direct);
    bench::ratio_estimate r = bench::ratio_of_medians(result.adapter, result.direct);
    std::cout << "**" << label << "**, " << rounds << " rounds:\n\n"
              << "| Run | median | quartiles |\n|---|---:|---:|\n"
              << "| " << adapter_text << " | " << bench::microseconds(a.median) << " | "
              << bench::microseconds(a.low_quartile) << " – " << bench::microseconds(a.high_quartile)
              << " |\n"
              << "| " << direct_text << " | " << bench::microseconds(d.median) << " | "
              << bench::microseconds(d.low_quartile) << " – " << bench::microseconds(d.high_quartile)
              << " |\n\n"
              << "Ratio of medians " << bench::fixed(r.ratio, 3) << " (95% interval " << bench::interval(r)
              << "); "
              << (held ? "goal at most " + bench::fixed(goal, 2) + ": " + bench::verdict_below(r, goal)
                       : "told, not held to the " + bench::fixed(goal, 2) + " goal")
              << ". The medians differ by "
              << (a.median < d.median ? "-" : "") << bench::microseconds(std::fabs(a.median - d.median))
              << ".\n\n";
    bench::summary_row(goal_text, bench::fixed(r.ratio, 3) + " (" + bench::interval(r) + ")",
                       held ? bench::verdict_below(r, goal) : "told: durability comes first");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: adapters_perftest ADAPTERS_DIR GAME_DIR [ROUNDS]\n";
        return 2;
    }
    const std::string adapters = bench::absolute(argv[1]);
    const std::string game = bench::absolute(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 41;
    const std::string deutex = "/usr/games/deutex";
    const std::string chocolate = "/usr/games/chocolate-doom";
    const std::string dsda = "/usr/games/dsda-doom";

    // A home and scratch of the benchmark's own (the engines keep their
    // settings in the home), and one directory per engine for the adapter to
    // find it in, so that it picks that engine.
    // In memory where the system has a tmpfs, as the game directory should be
    // (bench/run puts it there): writing 4 MB to a disk makes the build's
    // time swing by more than the adapter costs.
    struct stat shm;
    const bool in_memory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
                           access("/dev/shm", W_OK) == 0;
    std::string pattern_text =
        std::string(in_memory ? "/dev/shm" : "/tmp") + "/balemire-adapters-bench-XXXXXX";
    std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
    pattern.push_back('\0');
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::string work = pattern.data();
    const std::string home = work + "/home", tmp = work + "/tmp", iwad_dir = work + "/iwad";
    for (const std::string& dir : {home, tmp, iwad_dir, work + "/chocolate", work + "/dsda"})
        mkdir(dir.c_str(), 0700);
    symlink(chocolate.c_str(), (work + "/chocolate/chocolate-doom").c_str());
    symlink(dsda.c_str(), (work + "/dsda/dsda-doom").c_str());
    const std::string iwad = game + "/DOOM2.WAD";
    symlink(iwad.c_str(), (iwad_dir + "/doom2.wad").c_str());
    const std::string system_path = "/usr/bin:/bin";
    const std::vector<std::string> base = {"HOME=" + home, "TMPDIR=" + tmp, "LC_ALL=C",
                                           "PATH=" + adapters + ":" + system_path};

    std::cout << "## 5. The adapters\n\n"
              << "The adapters `deusf` and `DOOM2` (`bench/adapters_perftest.cc`) against the "
                 "programs they stand on, with the same files and arguments, in the demo game "
                 "directory (`demo/assemble`, Freedoom: Phase 2 as DOOM2.WAD), kept in memory "
                 "(tmpfs) with the adapters' TMPDIR, so that writing the 4 MB build to a disk "
                 "does not swamp what the adapters cost. Each round runs "
                 "the adapter and the program alone once each, in shuffled order, after 3 "
                 "warm-up rounds; time is from just before `fork` to the end of `waitpid`, "
                 "output to `/dev/null`. The interval comes from resampling the rounds.\n\n";

    // 1. The build.
    command build_adapter{{adapters + "/deusf", "-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"},
                          base, game};
    build_adapter.environment.push_back("BALEMIRE_SEARCH_DIRS=/usr/games");
    command build_alone{{deutex, "-doom2", iwad_dir, "-dir", game, "-sprite", "-add",
                         game + "/BSPRITES.WAD", game + "/alone.wad"},
                        base, iwad_dir};
    auto remove_builds = [&] {
        unlink((game + "/BALEM_fx.wad").c_str());
        unlink((game + "/alone.wad").c_str());
    };
    // Short runs on a shared machine: more rounds.
    pair_result build = measure(build_adapter, build_alone, 3 * rounds, 3, remove_builds);
    remove_builds();
    if (build.failed) return 1;
    report("A first run's build", "`deusf -sprite -add bsprites.wad BALEM_fx.wad`",
           "`deutex -doom2 DIR -dir GAME -sprite -add GAME/BSPRITES.WAD GAME/alone.wad` alone",
           build, 1.15, "5. first run's build at most 1.15 × DeuTex alone", 3 * rounds);

    // 1b. The same on a disk, where the adapter's fsyncs of the build and of
    // the directory wait for the disk and DeuTex alone leaves its file in the
    // page cache.
    const std::string disk = make_disk_directory();
    if (disk.empty() || !copy_game(game, disk)) {
        std::cout << "*No directory on a disk here (/var/tmp and /tmp are tmpfs): the build on "
                     "a disk is not measured.*\n\n";
    } else {
        command disk_adapter = build_adapter;
        disk_adapter.directory = disk;
        command disk_alone{{deutex, "-doom2", iwad_dir, "-dir", disk, "-sprite", "-add",
                            disk + "/BSPRITES.WAD", disk + "/alone.wad"},
                           base, iwad_dir};
        auto remove_disk_builds = [&] {
            unlink((disk + "/BALEM_fx.wad").c_str());
            unlink((disk + "/alone.wad").c_str());
        };
        pair_result on_disk = measure(disk_adapter, disk_alone, 3 * rounds, 3, remove_disk_builds);
        remove_disk_builds();
        if (on_disk.failed) return 1;
        std::cout << "The same build with the game directory on a disk (`/var/tmp` or `/tmp`, the "
                     "machine's own file system), where `deusf` writes the build to the disk "
                     "(fsync) before it renames it into place and the directory after it, and "
                     "DeuTex alone leaves its file in the page cache. The difference is the "
                     "price of a BALEM_fx.wad that a power cut cannot leave empty; durability "
                     "comes first, so it is paid whatever the ratio.\n\n";
        report("A first run's build on a disk", "`deusf -sprite -add bsprites.wad BALEM_fx.wad`, with its fsyncs",
               "`deutex ... -sprite -add GAME/BSPRITES.WAD GAME/alone.wad` alone, no fsync",
               on_disk, 1.15, "5. first run's build on a disk, with the fsyncs, against DeuTex alone",
               3 * rounds, false);
        bench::remove_tree(disk);
    }

    // 2. The game start, headless, for the built file.
    {
        command make{{adapters + "/deusf", "-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"},
                     build_adapter.environment, game};
        if (time_command(make) < 0) return 1;
    }
    const std::vector<std::string> engine_arguments = {"-FILE", "BALEM_fx.wad", "BALEMIRE.WAD",
                                                       "-nosound", "-nomusic", "-timedemo"};
    std::vector<std::string> headless = base;
    headless.push_back("SDL_VIDEODRIVER=dummy");
    headless.push_back("SDL_AUDIODRIVER=dummy");

    const int engine_rounds = std::max(5, rounds / 2);
    command start_chocolate{{adapters + "/DOOM2", "-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"}, base,
                            game};
    start_chocolate.environment.push_back("BALEMIRE_SEARCH_DIRS=" + work + "/chocolate");
    command chocolate_alone{{chocolate, "-iwad", "DOOM2.WAD"}, headless, game};
    chocolate_alone.argv.insert(chocolate_alone.argv.end(), engine_arguments.begin(),
                                engine_arguments.end());
    chocolate_alone.argv.insert(chocolate_alone.argv.end(), {"demo1", "-nodraw"});
    pair_result chocolate_start =
        measure(start_chocolate, chocolate_alone, engine_rounds, 3, [] {});
    if (chocolate_start.failed) return 1;
    report("A later run's game start, Chocolate Doom",
           "`DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD`, no display",
           "`chocolate-doom -iwad DOOM2.WAD -FILE BALEM_fx.wad BALEMIRE.WAD -nosound -nomusic "
           "-timedemo demo1 -nodraw` on SDL's dummy drivers",
           chocolate_start, 1.05, "5. later run's game start at most 1.05 × the engine (Chocolate Doom)",
           engine_rounds);

    // DSDA-Doom takes the demo as a file: the adapter writes it for every run;
    // the engine alone gets one written once, beforehand.
    const std::string demo = work + "/demo1.lmp";
    command start_dsda{{adapters + "/DOOM2", "-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"}, base, game};
    start_dsda.environment.push_back("BALEMIRE_SEARCH_DIRS=" + work + "/dsda");
    std::string lump = bench::read_file(iwad);
    {
        // The IWAD's directory: the last DEMO1, as the adapter reads it.
        auto number = [&](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(lump[at])) |
                   static_cast<size_t>(static_cast<unsigned char>(lump[at + 1])) << 8 |
                   static_cast<size_t>(static_cast<unsigned char>(lump[at + 2])) << 16 |
                   static_cast<size_t>(static_cast<unsigned char>(lump[at + 3])) << 24;
        };
        size_t count = number(4), table = number(8);
        std::string found;
        for (size_t i = 0; i < count; ++i) {
            size_t entry = table + 16 * i;
            if (lump.compare(entry + 8, 6, std::string("DEMO1\0", 6)) == 0)
                found = lump.substr(number(entry), number(entry + 4));
        }
        std::ofstream(demo, std::ios::binary) << found;
    }
    command dsda_alone{{dsda, "-iwad", "DOOM2.WAD"}, headless, game};
    dsda_alone.argv.insert(dsda_alone.argv.end(), engine_arguments.begin(), engine_arguments.end());
    dsda_alone.argv.insert(dsda_alone.argv.end(), {demo, "-nodraw"});
    pair_result dsda_start = measure(start_dsda, dsda_alone, 4 * rounds, 3, [] {});
    if (dsda_start.failed) return 1;
    report("A later run's game start, DSDA-Doom",
           "`DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD`, no display",
           "`dsda-doom -iwad DOOM2.WAD -FILE BALEM_fx.wad BALEMIRE.WAD -nosound -nomusic "
           "-timedemo FILE -nodraw` on SDL's dummy drivers",
           dsda_start, 1.05, "5. later run's game start at most 1.05 × the engine (DSDA-Doom)",
           4 * rounds);

    unlink((game + "/BALEM_fx.wad").c_str());
    bench::remove_tree(work);
    return 0;
}
