// The existence test (host_find_file) in directories of 1, 1,000 and
// 100,000 entries: a name in its exact case, the same name in another case,
// and an absent name, against one stat() and one full read of the directory
// (opendir, readdir to the end, closedir). Every case is timed in batches of
// many calls, all cases in an order shuffled anew for each round, and the
// medians of the rounds are compared. Writes its section of bench/README.md.
//   existence_perftest [ROUNDS]

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support.h"

namespace {

// Keeps the compiler from dropping a call whose result is unused.
volatile long sink;

// The name is relative, so it is looked up in the current directory, which main sets to the
// directory under test; adding the result to the volatile sink keeps the call from being dropped.
void one_stat(const char* name) {
    struct stat status;
    sink = sink + stat(name, &status);
}

// Walks the current directory to its end, so its cost grows with the number of entries. It is the
// yardstick for the lookups that may have to read the whole directory: the name in another case
// and the absent name.
void one_full_read() {
    DIR* directory = opendir(".");
    long entries = 0;
    while (readdir(directory) != nullptr) ++entries;
    closedir(directory);
    sink = sink + entries;
}

// Only file_found adds 1 to the sink; any other outcome adds 0, so a lookup that fails for another
// reason is timed like one that finds nothing. The error number is there because the call takes
// one.
void exists(const char* name) {
    int error_number = 0;
    sink = sink + (host_find_file(name, &error_number) == file_found ? 1 : 0);
}

// One line of the comparison: calibrate sets the batch once, then time_batch adds one value to
// per_call in each round. As a round times every case once, the same index in two cases' per_call
// is the same round.
struct timed_case {
    std::string label;
    std::function<void()> call;
    long batch = 1;
    std::vector<double> per_call;  // seconds, one value per round
};

// The clock is read once before and once after the whole batch, so its own cost and resolution are
// shared among the calls. A batch of 200 calls that takes 210 µs is recorded as 1.05 µs per call.
void time_batch(timed_case& c) {
    double started = bench::now();
    for (long i = 0; i < c.batch; ++i) c.call();
    c.per_call.push_back((bench::now() - started) / static_cast<double>(c.batch));
}

// Enough calls per batch that a batch takes about 200 µs.
void calibrate(timed_case& c) {
    // Untimed calls first, so that the one measured below finds the caches filled; a cold first
    // call would look slow and make the batch too small.
    for (int i = 0; i < 3; ++i) c.call();
    double started = bench::now();
    c.call();
    double once = bench::now() - started;
    // A call of 1 µs gives a batch of 200; one of 10 ms gives 0.02, rounded to 0 and raised to 1.
    // The floor of 1 ns avoids a division by zero when the clock shows no difference, and gives
    // 200,000, which is also the upper limit.
    c.batch = std::max(1L, std::min(200000L, std::lround(200e-6 / std::max(once, 1e-9))));
}

constexpr char exact_name[] = "balem_fx.wad";
// Must match no created name in any case; those are the exact name above and ENTRY000001.DAT and
// on.
constexpr char absent_name[] = "ABSENT.WAD";

// The file that the directory gives last, and its place in the reading
// order from 1: looked up in another case, it is the slowest to find.
std::string last_in_reading_order(long* position) {
    DIR* directory = opendir(".");
    std::string last;
    long at = 0;
    while (dirent* item = readdir(directory)) {
        ++at;
        // The two dot entries count towards the position but are never taken as the name, since a
        // directory may well give them last and they are not files to look up.
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            last = item->d_name;
            *position = at;
        }
    }
    closedir(directory);
    return last;
}

std::string in_other_case(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::string file_system_type(const std::string& path) {
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) return "unknown";
    // Cast to unsigned so that a large number such as 0x9123683E compares equal even where the
    // field is a signed type.
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x9123683E:
            return "btrfs";
        case 0x58465342:
            return "xfs";
        case 0x794C7630:
            return "overlayfs";
        // A type not listed is reported by its number in hexadecimal, so the report still says
        // where it was measured.
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
            return hex;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    const long sizes[] = {1, 1000, 100000};
    try {
        std::string rows;
        std::string system_type;
        std::vector<std::string> misses, noisy;
        // Per comparison, over the sizes: the ratios and whether all were met.
        std::vector<std::string> summary_figures(3);
        std::vector<std::string> summary_verdicts(3, "met");
        for (long size : sizes) {
            bench::game_directory directory({});
            const std::string& dir = directory.game();
            system_type = file_system_type(dir);
            {
                // This file is the first of the directory's entries, which is why the loop below
                // starts at 1: size 1 gets nothing more, size 1,000 gets ENTRY000001.DAT to
                // ENTRY000999.DAT.
                int fd = open((dir + "/" + exact_name).c_str(), O_CREAT | O_WRONLY, 0644);
                close(fd);
            }
            for (long i = 1; i < size; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/ENTRY%06ld.DAT", i);
                int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd < 0) throw std::runtime_error("cannot create the entries in " + dir);
                close(fd);
            }
            // The timed calls use bare names from here on, so the path to the temporary directory
            // is not resolved again in each of them.
            if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);

            long position = 0;
            const std::string last = last_in_reading_order(&position);
            // The case below captures this string by reference, so it must live as long as the
            // cases do; both end with the loop body.
            const std::string other_case = in_other_case(last);
            // The comparisons further down pick cases by their place in this list: 0 is the stat,
            // 1 the exact case, 2 the full read, 3 the other case, 4 the absent name. A new case
            // belongs at the end.
            std::vector<timed_case> cases = {
                {"one `stat()`", [] { one_stat(exact_name); }, 1, {}},
                {"exact case `" + std::string(exact_name) + "`", [] { exists(exact_name); }, 1, {}},
                {"one full read", [] { one_full_read(); }, 1, {}},
                {"another case `" + other_case + "`",
                 [&other_case] { exists(other_case.c_str()); },
                 1,
                 {}},
                {"absent `" + std::string(absent_name) + "`", [] { exists(absent_name); }, 1, {}},
            };
            for (timed_case& c : cases) calibrate(c);
            // The seed is fixed, so a repeated run of the same program shuffles the cases in the
            // same way; the generator is made anew for each size.
            std::mt19937 shuffle_source(20261222);
            std::vector<size_t> order(cases.size());
            for (size_t k = 0; k < order.size(); ++k) order[k] = k;
            for (int round = 0; round < rounds; ++round) {
                std::shuffle(order.begin(), order.end(), shuffle_source);
                for (size_t k : order) time_batch(cases[k]);
            }
            // Steps out before the directory object goes out of scope at the end of the loop body,
            // so that the process does not stand in it then.
            if (chdir("/") != 0) throw std::runtime_error("chdir /");

            struct comparison {
                size_t numerator, denominator;
                double goal;
            };
            // The exact case is held to twice the stat, the other two lookups to one and a half
            // times the full read. The order is that of the summary vectors and of the goals array
            // below, which share the index n.
            const comparison comparisons[] = {{1, 0, 2.0}, {3, 2, 1.5}, {4, 2, 1.5}};
            for (size_t n = 0; n < 3; ++n) {
                const comparison& c = comparisons[n];
                const timed_case& a = cases[c.numerator];
                const timed_case& b = cases[c.denominator];
                bench::ratio_estimate r = bench::ratio_of_medians(a.per_call, b.per_call);
                std::string verdict = bench::verdict_below(r, c.goal);
                std::string where = bench::with_commas(size) + " entries, " + a.label;
                if (!summary_figures[n].empty()) summary_figures[n] += ", ";
                summary_figures[n] += bench::fixed(r.ratio, 2) + " at " + bench::with_commas(size);
                // The verdict is told apart by its wording: exactly "met", anything containing
                // "noisy", or else a miss. A change to the texts of verdict_below must be followed
                // here.
                if (verdict != "met") {
                    if (verdict.find("noisy") != std::string::npos) {
                        noisy.push_back(where);
                        // Over the sizes the worst verdict stays: noise replaces only "met", while
                        // a miss replaces either. Met, noisy, met ends as too noisy to tell;
                        // noisy, then missed, ends as missed.
                        if (summary_verdicts[n] == "met") summary_verdicts[n] = "too noisy to tell";
                    } else {
                        misses.push_back(where);
                        summary_verdicts[n] = "**missed**";
                    }
                }
                bench::spread sa = bench::spread_of(a.per_call);
                rows += "| " + bench::with_commas(size) + " | " + a.label + " | " +
                        bench::microseconds(sa.median) + " (±" +
                        bench::fixed(sa.iqr() / 2 / sa.median * 100, 0) + "%) | " + b.label +
                        " | " + bench::microseconds(bench::median(b.per_call)) + " | " +
                        bench::fixed(r.ratio, 2) + " | " + bench::fixed(r.low, 2) + " – " +
                        bench::fixed(r.high, 2) + " | below " + bench::fixed(c.goal, 1) + " | " +
                        verdict + " |\n";
            }
            // The files number exactly the size, and the two dot entries make it size + 2: for
            // 1,000 files the position is out of 1,002.
            rows += "| | *(`" + last + "`, looked up in another case, is entry " +
                    bench::with_commas(position) + " of " + bench::with_commas(size + 2) +
                    " in reading order, `.` and `..` included: the last file, the slowest to "
                    "find)* | | | | | | | |\n";
        }

        const char* goals[] = {"4. exact case within 2 × one `stat()`",
                               "4. another case within 1.5 × one full read",
                               "4. absent name within 1.5 × one full read"};
        for (size_t n = 0; n < 3; ++n)
            bench::summary_row(goals[n], summary_figures[n] + " entries", summary_verdicts[n]);

        // Printed after the last size because the rows of all sizes go into one table; an
        // exception while measuring leaves this text unprinted. The file system named is that of
        // the last directory.
        std::cout << "## 4. The existence test\n\n"
                  << "`host_find_file` from `balemire_host` (`bench/existence_perftest.cc`), in "
                     "temporary directories on "
                  << system_type << " holding `" << exact_name
                  << "` and empty files `ENTRY000001.DAT`, ...: the exact name `" << exact_name
                  << "`; in another case, the name of the file that the directory gives last "
                     "(the worst case: the whole directory is read before it is found); and `"
                  << absent_name << "`. " << rounds
                  << " rounds; in each, every case runs one batch (as many calls as take about "
                     "200 µs, at least one), in an order shuffled anew for every round. Times are per call, the median "
                     "of the rounds (± half the interquartile range); the ratio is of the "
                     "medians, with a 95% interval from resampling the rounds.\n\n"
                  << "| Entries | name | `host_find_file` | against | that | ratio | 95% "
                     "interval | goal | verdict |\n"
                  << "|---:|---|---:|---|---:|---:|---:|---|---|\n"
                  << rows << "\n";
        if (misses.empty() && noisy.empty()) std::cout << "Every goal met at every size.\n\n";
        if (!noisy.empty()) {
            std::cout << "Too noisy to tell:";
            for (const std::string& n : noisy) std::cout << " " << n << ";";
            std::cout << " the interval holds the goal.\n\n";
        }
        if (!misses.empty()) {
            std::cout << "Missed:";
            for (const std::string& m : misses) std::cout << " " << m << ";";
            std::cout << "\n\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "existence_perftest: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
