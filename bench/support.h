// What the benchmarks share: a pseudo-terminal to run programs in, a game
// directory with stand-in programs, and the statistics and formatting of the
// figures they write into bench/README.md.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "game_directory.h"
#include "read_file.h"

namespace bench {

// --- A pseudo-terminal, 25 rows of 80 columns ------------------------------

// Where the pseudo-terminal says its cursor stands when a program asks
// (ESC [ 6 n): the row the game starts on, as after a game that printed
// nothing.
constexpr int answered_cursor_row = 21;
constexpr int answered_cursor_column = 1;

struct run_result {
    double seconds = 0;  // from just before fork to the child's exit
    int status = -1;     // raw wait status
    rusage usage{};
    std::string output;  // what reached the terminal, when it was collected
};

// One terminal for many runs. It stays open between them (this process keeps
// its slave side open), so every run sees the same terminal, and each child
// makes it its controlling terminal: /dev/tty is there.
class pseudo_terminal {
  public:
    pseudo_terminal();
    ~pseudo_terminal();
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    // Runs the program in the directory with the process's environment and
    // waits for it, reading what it writes only to answer what it asks the
    // terminal (where the cursor is, what the terminal is), as a terminal
    // does: for timing, and for output smaller than the terminal's buffers.
    run_result time(const std::vector<std::string>& argv, const std::string& directory);

    // The same, calling `meanwhile` with the program's process id before it
    // waits for it.
    run_result time(const std::vector<std::string>& argv, const std::string& directory,
                    const std::function<void(pid_t)>& meanwhile);

    // Runs the program and collects what it writes, answering what it asks
    // the terminal. When the output shows `prompt` and the terminal no
    // longer reads whole lines, types `answer` once. Gives up after 30
    // seconds.
    run_result watch(const std::vector<std::string>& argv, const std::string& directory,
                     const std::string& prompt = "", const std::string& answer = "");

  private:
    int start(const std::vector<std::string>& argv, const std::string& directory);
    void read_available(std::string* into, int wait_milliseconds);

    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
};

// --- A game directory --------------------------------------------------------

// A temporary root holding game/ (with the given files) and bin/ (stand-in
// programs), removed again at the end.
class game_directory {
  public:
    explicit game_directory(const std::vector<std::string>& files);

    // bin/NAME running this shell script.
    void stand_in(const std::string& name, const std::string& script) const;
    // bin/NAME as a link to an existing program.
    void link(const std::string& name, const std::string& target) const;
    // PATH with bin/ first, the rest as a clean system path; the UTF-8 C
    // locale; no truecolor unless asked for.
    void set_environment(bool true_color = false) const;

    const std::string& root() const { return directory_.root(); }
    const std::string& game() const { return directory_.game(); }
    std::string path(const std::string& name) const { return directory_.file(name); }

  private:
    harness::GameDirectory directory_;  // the test suite's, removed with all it holds
};

void remove_tree(const std::string& path);
using harness::read_file;
std::string program_path(const std::string& name);  // found on PATH, or ""
std::string absolute(const std::string& path);      // throws when it is not there

// --- Statistics ----------------------------------------------------------------

double quantile(std::vector<double> values, double q);
inline double median(const std::vector<double>& values) { return quantile(values, 0.5); }

struct spread {
    double median, low_quartile, high_quartile;
    double iqr() const { return high_quartile - low_quartile; }
};
spread spread_of(const std::vector<double>& values);

// The ratio of the medians of two series measured in the same rounds, with a
// 95% interval from resampling the rounds (both series together).
struct ratio_estimate {
    double ratio, low, high;
};
ratio_estimate ratio_of_medians(const std::vector<double>& numerator,
                                const std::vector<double>& denominator);

// Against a goal that the ratio stays below (or, for at_least, reaches):
// "met", "missed by ...", or "too noisy to tell" when the interval holds
// the goal.
std::string verdict_below(const ratio_estimate& r, double goal);
std::string verdict_at_least(const ratio_estimate& r, double goal);

// --- The summary ---------------------------------------------------------------

// Adds a row to the summary table at the top of bench/README.md: appended to
// the file named by BENCH_SUMMARY, when that is set.
void summary_row(const std::string& goal, const std::string& figure, const std::string& verdict);

// Seconds on the monotonic clock.
double now();

// --- Formatting ----------------------------------------------------------------

std::string fixed(double value, int decimals);
std::string interval(const ratio_estimate& r, int decimals = 3);  // "0.987 – 1.012"
std::string microseconds(double seconds);  // "1234 µs", "56.7 µs", "0.42 µs"
std::string with_commas(long long value);

}  // namespace bench
