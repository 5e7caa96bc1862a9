#include "support.h"

#include "game_directory.h"
#include "terminal_session.h"
#include "wad_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

// Reads errno, so it has to be called straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Answers what a program asked the terminal in OUTPUT from FROM on, as a
// terminal does: where the cursor is (the row the game starts on) and what
// the terminal is; only while the terminal echoes nothing, as a program that
// reads the answers has it (the output floor only repeats the questions,
// the asking floor reads the answers as the launcher does).
// Returns where to look next time, so that a question cut between two reads
// is answered once whole.
size_t answer_questions(int master, int slave, const std::string& output, size_t from) {
    termios mode{};
    if (tcgetattr(slave, &mode) != 0 || (mode.c_lflag & ECHO) != 0) return output.size();
    static const std::string place = "\x1b[6n", kind = "\x1b[c";
    std::string answers;
    size_t answered_to = from;  // past the last question answered
    for (size_t at = from; at < output.size(); ++at) {
        if (output.compare(at, place.size(), place) == 0) {
            answers += "\x1b[" + std::to_string(answered_cursor_row) + ";" +
                       std::to_string(answered_cursor_column) + "R";
            answered_to = at + place.size();
        } else if (output.compare(at, kind.size(), kind) == 0) {
            answers += "\x1b[?1;2c";
            answered_to = at + kind.size();
        }
    }
    if (!answers.empty() &&
        write(master, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        fail("answering the program's questions");
    // A question may have begun in the last bytes, not yet whole.
    const size_t cut = place.size() - 1;
    const size_t unfinished = output.size() > cut ? output.size() - cut : 0;
    return std::max(answered_to, unfinished);
}

}  // namespace

// The monotonic clock does not jump when the system time is set. Its zero point is arbitrary, so
// only differences between two calls mean anything.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// --- pseudo_terminal ------------------------------------------------------------

pseudo_terminal::pseudo_terminal() {
    // O_NOCTTY keeps the terminal from becoming this process's own controlling terminal, and
    // O_CLOEXEC keeps the master out of the programs started.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The other side cannot be opened until grantpt and unlockpt have succeeded.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("posix_openpt");
    slave_name_ = ptsname(master_);
    // Held open so that the terminal is never hung up between runs.
    slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open " + slave_name_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
}

pseudo_terminal::~pseudo_terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

int pseudo_terminal::start(const std::vector<std::string>& argv, const std::string& directory) {
    std::string discarded;
    read_available(&discarded, 0);
    // Answers to questions that the last program did not read.
    tcflush(slave_, TCIFLUSH);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        // A new session whose first terminal is this one: it becomes the
        // controlling terminal, so /dev/tty opens.
        setsid();
        int fd = open(slave_name_.c_str(), O_RDWR);
        if (fd < 0) _exit(126);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The wait applies to each piece of output, not to the whole: it returns once nothing has come for
// that long. With 0 it takes what is already there.
void pseudo_terminal::read_available(std::string* into, int wait_milliseconds) {
    char buffer[65536];
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, wait_milliseconds) <= 0) return;
        ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) return;
        into->append(buffer, static_cast<size_t>(count));
    }
}

run_result pseudo_terminal::time(const std::vector<std::string>& argv,
                                 const std::string& directory) {
    return time(argv, directory, [](pid_t) {});
}

run_result pseudo_terminal::time(const std::vector<std::string>& argv,
                                 const std::string& directory,
                                 const std::function<void(pid_t)>& meanwhile) {
    run_result result;
    double started = now();
    pid_t pid = start(argv, directory);
    meanwhile(pid);
    // What the program writes is read as it comes only to answer what it
    // asks the terminal, as a terminal does.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) fail("pidfd_open");
    size_t unanswered = 0;
    for (;;) {
        pollfd p[2] = {{master_, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) fail("poll");
        if (p[0].revents & POLLIN) {
            read_available(&result.output, 0);
            unanswered = answer_questions(master_, slave_, result.output, unanswered);
        }
        if (p[1].revents & POLLIN) break;
    }
    close(pidfd);
    while (wait4(pid, &result.status, 0, &result.usage) < 0)
        if (errno != EINTR) fail("wait4");
    result.seconds = now() - started;
    read_available(&result.output, 0);
    return result;
}

run_result pseudo_terminal::watch(const std::vector<std::string>& argv,
                                  const std::string& directory, const std::string& prompt,
                                  const std::string& answer) {
    run_result result;
    double started = now();
    pid_t pid = start(argv, directory);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) fail("pidfd_open");
    bool answered = prompt.empty();
    double prompt_seen = 0;
    size_t unanswered = 0;
    bool exited = false;
    while (!exited) {
        if (now() - started > 30) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.status, 0);
            close(pidfd);
            throw std::runtime_error("gave up waiting for " + argv[0] + ":\n" + result.output);
        }
        pollfd p[2] = {{master_, POLLIN, 0}, {pidfd, POLLIN, 0}};
        // Short waits while a prompt is due, so that the key follows it closely.
        if (poll(p, 2, answered ? 100 : 5) < 0 && errno != EINTR) fail("poll");
        if (p[0].revents & POLLIN) {
            read_available(&result.output, 0);
            unanswered = answer_questions(master_, slave_, result.output, unanswered);
        }
        // The key goes in once the prompt shows and the program reads keys
        // one at a time without echo (or, failing that, a second later).
        if (!answered && prompt_seen == 0 && result.output.find(prompt) != std::string::npos)
            prompt_seen = now();
        termios mode{};
        bool reading_keys = tcgetattr(slave_, &mode) == 0 && harness::in_key_mode(mode);
        if (!answered && prompt_seen != 0 && (reading_keys || now() - prompt_seen > 1)) {
            if (write(master_, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
                fail("typing into the terminal");
            answered = true;
        }
        if (p[1].revents & POLLIN) {
            while (wait4(pid, &result.status, 0, &result.usage) < 0)
                if (errno != EINTR) fail("wait4");
            result.seconds = now() - started;
            exited = true;
        }
    }
    close(pidfd);
    // What is still on its way through the terminal.
    read_available(&result.output, 50);
    return result;
}

// --- game_directory -----------------------------------------------------------------

namespace {

// A whole sprite build with as many lumps as the BALEM_FX.WAD built from
// DOOM II and the add-on has (1,468): S_START, 1,466 sprites of 9 bytes,
// S_END. What a later run checks, header and directory, before it starts
// the game.
std::string whole_wad() {
    std::vector<std::pair<std::string, std::string>> lumps = {{"S_START", ""}};
    for (int i = 0; i < 1466; ++i) lumps.push_back({"SPR" + std::to_string(i), "a sprite!"});
    lumps.push_back({"S_END", ""});
    return harness::make_wad("PWAD", lumps);
}

}  // namespace

game_directory::game_directory(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        directory_.make_files({file}, file == "BALEM_FX.WAD" ? whole_wad() : std::string("data"));
}

void game_directory::stand_in(const std::string& name, const std::string& script) const {
    directory_.stand_in(name, script);
}

void game_directory::link(const std::string& name, const std::string& target) const {
    std::string file = directory_.bin() + "/" + name;
    unlink(file.c_str());
    if (symlink(target.c_str(), file.c_str()) != 0) fail("symlink " + file);
}

// Changes this process's own environment, which programs started afterwards inherit; it must be
// called before them.
void game_directory::set_environment(bool true_color) const {
    setenv("PATH", (directory_.bin() + ":/usr/local/bin:/usr/bin:/bin").c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("LANG");
    if (true_color)
        setenv("COLORTERM", "truecolor", 1);
    else
        unsetenv("COLORTERM");
}

void remove_tree(const std::string& path) { harness::remove_all_below(path); }

// Gives the first executable match in PATH order, or an empty string when there is none.
std::string program_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string absolute(const std::string& path) {
    // realpath also resolves symbolic links and fails for a path that does not exist. It allocates
    // the result, which is freed after copying.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) fail(path);
    std::string result = resolved;
    free(resolved);
    return result;
}

// --- Statistics ----------------------------------------------------------------------

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return std::nan("");
    // Sorts its own copy, so the caller's values stay in run order, which the pairing in
    // ratio_of_medians needs.
    std::sort(values.begin(), values.end());
    // Interpolates between neighbours: for 1, 2, 4, 8 and q = 0.25 the position is 0.75, which
    // gives 1 + (2 - 1) * 0.75 = 1.75.
    double at = q * static_cast<double>(values.size() - 1);
    size_t below = static_cast<size_t>(std::floor(at));
    // For q = 1 the position is the last value, and this keeps the neighbour inside the list.
    size_t above = std::min(below + 1, values.size() - 1);
    double fraction = at - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * fraction;
}

spread spread_of(const std::vector<double>& values) {
    return {quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75)};
}

// The interval comes from a paired bootstrap: rounds are drawn with replacement 2,000 times and
// the ratio of medians is taken anew each time. Both lists need at least one value, or the range
// to draw from is invalid.
ratio_estimate ratio_of_medians(const std::vector<double>& numerator,
                                const std::vector<double>& denominator) {
    ratio_estimate r{median(numerator) / median(denominator), 0, 0};
    const size_t rounds = std::min(numerator.size(), denominator.size());
    std::mt19937 random(12345);  // the same resamples every run
    std::uniform_int_distribution<size_t> pick(0, rounds - 1);
    std::vector<double> ratios, a(rounds), b(rounds);
    for (int resample = 0; resample < 2000; ++resample) {
        for (size_t i = 0; i < rounds; ++i) {
            // The same round is taken from both lists, so a disturbance that hit both programs in
            // a round stays paired.
            size_t round = pick(random);
            a[i] = numerator[round];
            b[i] = denominator[round];
        }
        ratios.push_back(median(a) / median(b));
    }
    // The middle 95% of the resampled ratios; the ratio itself stays the one of the full data.
    r.low = quantile(ratios, 0.025);
    r.high = quantile(ratios, 0.975);
    return r;
}

// The whole interval must lie below the goal to meet it. With goal 1.25, an interval of 1.10 to
// 1.20 is met, while a ratio of 1.50 with a low end of 1.40 is missed by 20%.
std::string verdict_below(const ratio_estimate& r, double goal) {
    if (r.high < goal) return "met";
    if (r.low >= goal)
        return "**missed** by " + fixed((r.ratio / goal - 1) * 100, 0) + "% (" + fixed(r.ratio, 2) +
               " against " + fixed(goal, 2) + ")";
    return "too noisy to tell: the 95% interval " + fixed(r.low, 2) + "-" + fixed(r.high, 2) +
           " holds the goal " + fixed(goal, 2);
}

// The mirror of verdict_below, except that a low end equal to the goal already counts as met. A
// ratio of 1.50 whose high end is 1.80 misses a goal of 2.00 by 25%.
std::string verdict_at_least(const ratio_estimate& r, double goal) {
    if (r.low >= goal) return "met";
    if (r.high < goal)
        return "**missed** by " + fixed((1 - r.ratio / goal) * 100, 0) + "% (" + fixed(r.ratio, 2) +
               " against " + fixed(goal, 2) + ")";
    return "too noisy to tell: the 95% interval " + fixed(r.low, 2) + "-" + fixed(r.high, 2) +
           " holds the goal " + fixed(goal, 2);
}

// --- The summary ------------------------------------------------------------------------

void summary_row(const std::string& goal, const std::string& figure, const std::string& verdict) {
    // Without the variable no summary is wanted. Otherwise the row is appended, so rows from
    // separate programs gather in one file.
    const char* file = std::getenv("BENCH_SUMMARY");
    if (file == nullptr || *file == '\0') return;
    std::ofstream(file, std::ios::app)
        << "| " << goal << " | " << figure << " | " << verdict << " |\n";
}

// --- Formatting ------------------------------------------------------------------------

std::string interval(const ratio_estimate& r, int decimals) {
    return fixed(r.low, decimals) + " – " + fixed(r.high, decimals);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string microseconds(double seconds) {
    double us = seconds * 1e6;
    // The precision follows the size: 0.0012 s gives "1,200 µs", 0.0000125 s gives "12.5 µs", and
    // anything below one microsecond gets three decimals.
    if (us >= 100) return with_commas(std::llround(us)) + " µs";
    if (us >= 1) return fixed(us, 1) + " µs";
    return fixed(us, 3) + " µs";
}

std::string with_commas(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Works from the right so that earlier insertions do not shift later positions: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping above 0 avoids a leading comma in 123.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return value < 0 ? "-" + digits : digits;
}

}  // namespace bench
