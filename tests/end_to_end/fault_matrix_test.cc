// A fault matrix for the real launcher in a pseudo-terminal: signals, odd
// standard streams, terminal sizes and locales, files in every state, a
// hostile environment and full disks. Each row of a table is one run, and
// every run is held to the same promises: it ends cleanly and in time, the
// terminal gets its mode and colours back, nothing on it is erased, and none
// of the user's files is changed or lost.

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expected_screens.h"
#include "game_directory.h"
#include "private_mounts.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using namespace std::chrono_literals;
using Stream = harness::Options::Stream;

using expected::exit_line;
using expected::press_key;
using screen_reading::cells;
using screen_reading::count;
using screen_reading::pad;
using screen_reading::read_file;
constexpr int exit_line_length = sizeof exit_line - 1;
const std::vector<std::string> required = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                           "DOOM2.EXE", "DOOM2.WAD"};

// The welcome box (rows 5-15) and the problem panel (rows 17-21) lie in
// columns 20-61; the launcher draws nothing else.
constexpr int box_top = 5, box_bottom = 21, box_left = 20, box_right = 61;

// What the terminal showed before the launcher started: a letter in every
// cell that differs from its neighbours both ways, so any move shows.
char prefill_char(int row, int column) { return static_cast<char>('a' + (row * 7 + column) % 26); }

std::string prefill(int rows, int columns) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) text += prefill_char(row, column);
        if (row < rows) text += "\r\n";
    }
    return text + "\x1b[1;1H";
}

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// --- What the launcher wrote: its control sequences, read from the raw output.

struct Sequences {
    std::string last_sgr;      // the last Select Graphic Rendition
    std::string first_erase;   // the first erase-display or erase-line, if any
    int highest_row = 0;       // the largest cursor address used
    int widest_column = 0;
};

Sequences sequences_in(const std::string& output, size_t from = 0) {
    Sequences found;
    for (size_t at = output.find('\x1b', from); at != std::string::npos;
         at = output.find('\x1b', at + 1)) {
        if (at + 1 < output.size() && output[at + 1] == 'c' && found.first_erase.empty())
            found.first_erase = "ESC c";
        if (at + 1 >= output.size() || output[at + 1] != '[') continue;
        size_t end = at + 2;
        while (end < output.size() &&
               (std::isdigit(static_cast<unsigned char>(output[end])) || output[end] == ';' ||
                output[end] == '?' || output[end] == ':'))
            ++end;
        if (end >= output.size()) break;
        const std::string parameters = output.substr(at + 2, end - at - 2);
        const char final_byte = output[end];
        if (final_byte == 'm') found.last_sgr = output.substr(at, end - at + 1);
        if ((final_byte == 'J' || final_byte == 'K') && found.first_erase.empty())
            found.first_erase = "ESC [" + parameters + final_byte;
        if (final_byte == 'H' || final_byte == 'f') {
            int row = 1, column = 1;
            std::sscanf(parameters.c_str(), "%d;%d", &row, &column);
            found.highest_row = std::max(found.highest_row, row);
            found.widest_column = std::max(found.widest_column, column);
        }
    }
    return found;
}

// --- The user's files: every entry below a directory, with its kind, mode
// and contents or link target.

using Listing = std::map<std::string, std::string>;

void list_into(const std::string& directory, const std::string& prefix, Listing& out) {
    DIR* handle = opendir(directory.c_str());
    if (handle == nullptr) return;
    while (dirent* entry = readdir(handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = directory + "/" + name, key = prefix + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            out[key] = "unreadable";
            continue;
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(status.st_mode & 07777));
        if (S_ISREG(status.st_mode)) {
            out[key] = std::string("file ") + mode + read_file(path);
        } else if (S_ISDIR(status.st_mode)) {
            out[key] = std::string("directory ") + mode;
            list_into(path, key + "/", out);
        } else if (S_ISLNK(status.st_mode)) {
            char target[4096];
            ssize_t size = readlink(path.c_str(), target, sizeof target);
            out[key] = "link to " + std::string(target, size > 0 ? static_cast<size_t>(size) : 0);
        } else {
            out[key] = "other";
        }
    }
    closedir(handle);
}

// The entries that are the user's: the installation makes a NULL file and,
// when it was not there, BALEM_fx.wad.
Listing users_part(const Listing& listing, const Listing& before) {
    Listing users;
    for (const auto& entry : listing) {
        if (entry.first == "NULL" && entry.second.rfind("file ", 0) == 0) continue;
        if (lower(entry.first) == "balem_fx.wad" && before.count(entry.first) == 0) continue;
        users.insert(entry);
    }
    return users;
}

std::string differences(const Listing& before, const Listing& after) {
    std::ostringstream text;
    int shown = 0;
    auto show = [&](const std::string& name, const std::string& was, const std::string& is) {
        if (++shown > 10) return;
        text << "  " << name << ": " << was.substr(0, 60) << " -> " << is.substr(0, 60) << "\n";
    };
    for (const auto& entry : before) {
        auto now = after.find(entry.first);
        if (now == after.end())
            show(entry.first, entry.second, "(gone)");
        else if (now->second != entry.second)
            show(entry.first, entry.second, now->second);
    }
    for (const auto& entry : after)
        if (before.count(entry.first) == 0) show(entry.first, "(new)", entry.second);
    return text.str();
}

// --- The rows of the matrix.

class FaultMatrix;
using Hook = std::function<void(FaultMatrix&, harness::Session&)>;

struct Case {
    std::string name;
    std::function<void(FaultMatrix&)> prepare;  // files, stand-ins, options
    Hook before_key;  // while the launcher works towards the key wait
    Hook at_key;      // at the key wait; by default a key is typed
    Hook after_key;   // once the key wait is over, while the game may run
    Hook verify;      // what this row checks beyond the common promises

    int ending_signal = 0;         // 0: the launcher ends through its exit line
    int ended_row = 0;             // where such a signal left the cursor, in
                                   // column 1; 0: the exit line's row
    std::string panel_1, panel_2;  // the problem panel's message, if one is shown
    bool installs = true;          // BALEM_fx.wad is there afterwards
    bool installed_before = false; // a later run: no installation, no key wait
    bool waits_anyway = false;     // the key wait comes though the row takes the file
    bool game = true;              // the stand-in game ran
    std::vector<int> foreign_rows; // rows that an outside program writes on
    bool screen_lost = false;      // an outside program scrolls all away
    bool files_change = false;     // the row itself takes the user's files
    bool needs_root = false;
    bool as_pid_1 = false;         // pid 1 of a pid namespace of its own (unshare)
    bool status_from_shell = false;  // the tool's status is the shell's to say
    int tmpfs_kib = 0;             // the game directory on a tmpfs this big
    std::chrono::milliseconds limit = 30s;

    Case& setup(std::function<void(FaultMatrix&)> f) { prepare = std::move(f); return *this; }
    Case& before(Hook f) { before_key = std::move(f); return *this; }
    Case& at(Hook f) { at_key = std::move(f); return *this; }
    Case& after(Hook f) { after_key = std::move(f); return *this; }
    Case& then(Hook f) { verify = std::move(f); return *this; }
    Case& ends_by(int signal_number) {
        ending_signal = signal_number;
        game = false;
        return *this;
    }
    // During or after the game: the cursor stays where the game's output
    // left it (a silent game, on row 21), for the prompt to come under it.
    Case& ends_in_the_game_by(int signal_number, int row = 21) {
        ends_by(signal_number);
        ended_row = row;
        return *this;
    }
    Case& problem(std::string first, std::string second) {
        panel_1 = std::move(first);
        panel_2 = std::move(second);
        installs = false;
        game = false;
        return *this;
    }
    Case& cant_find(const std::string& name) {
        return problem("   !! Can't find " + name + " ", "      in the current directory !!");
    }
    Case& tool_fails(int status) {
        return problem("   !! The sprite tool failed with ",
                       "      exit status " + std::to_string(status) + " !!");
    }
    Case& broken_off() {
        return problem("   !! The installation was broken off;",
                       "      nothing half-built is left !!");
    }
    Case& built_nothing() {
        return problem("   !! The sprite tool built no ", "      BALEM_FX.WAD !!");
    }
    Case& tool_fails_as_the_shell_says() {
        tool_fails(0);
        status_from_shell = true;
        return *this;
    }
    Case& waits_for_the_key() { waits_anyway = true; return *this; }
    Case& no_game() { game = false; return *this; }
    Case& builds_nothing() { installs = false; return *this; }
    Case& later_run() { installed_before = true; return *this; }
    Case& tool_output_not_plain() {
        return problem("   !! NULL is a link or not a ", "      plain file; not installed !!");
    }
    Case& foreign(std::vector<int> rows) { foreign_rows = std::move(rows); return *this; }
    Case& loses_screen() { screen_lost = true; return *this; }
    Case& takes_files() { files_change = true; return *this; }
    Case& as_root() { needs_root = true; return *this; }
    Case& in_a_pid_namespace() { as_pid_1 = true; needs_root = true; return *this; }
    Case& on_tmpfs(int kib) { tmpfs_kib = kib; needs_root = true; return *this; }
    Case& within(std::chrono::milliseconds l) { limit = l; return *this; }
};

Case row(std::string name) {
    Case c;
    c.name = std::move(name);
    return c;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// At the key wait: the terminal is in key mode and, where it can be seen,
// the prompt is out.
bool at_key_wait(const harness::Session& s, bool prompt_shown) {
    return prompt_shown ? screen_reading::waits_for_a_key(s)
                        : harness::in_key_mode(s.terminal_mode());
}

pid_t parent_of(pid_t pid);

class FaultMatrix : public ::testing::TestWithParam<Case> {
  public:
    std::string root_, game_, bin_;
    std::string launcher_ = BALEMIRE_BINARY;  // the build of the launcher a row runs
    harness::Options options_;
    std::string skip_;       // set by a row's setup to skip it here
    size_t mark_ = 0;        // a place in the output a row's hooks remember
    int top_lost_ = 0;       // rows a smaller terminal pushed off its top
    int shell_status_ = -1;  // what the system's shell itself says of a command
    bool mounted_ = false;   // a file system is mounted on the game directory

    std::string game_file(const std::string& name) const { return game_ + "/" + name; }
    std::string record(const std::string& name) const { return root_ + "/" + name; }

    void file(const std::string& name, const std::string& contents) const {
        dir_.make_files({name}, contents);
    }
    void stand_in(const std::string& name, const std::string& script) const {
        dir_.stand_in(name, script);
    }
    void set_env(const std::string& name, const std::string& value) {
        unset_env(name);
        options_.unset_env.erase(
            std::remove(options_.unset_env.begin(), options_.unset_env.end(), name),
            options_.unset_env.end());
        options_.set_env.push_back({name, value});
    }
    void unset_env(const std::string& name) {
        auto& env = options_.set_env;
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const auto& kv) { return kv.first == name; }),
                  env.end());
        options_.unset_env.push_back(name);
    }
    // A stand-in that does what it is given first, says who it is and then
    // waits to be ended.
    void waiting_stand_in(const std::string& name, const std::string& first = "") const {
        stand_in(name, first +
                           "echo $$ > \"$BALEMIRE_TEST_RECORD/pid.new\"\n"
                           "mv \"$BALEMIRE_TEST_RECORD/pid.new\" \"$BALEMIRE_TEST_RECORD/pid\"\n"
                           "exec sleep 60\n");
    }
    // The process group of the launcher run as a job (inherit --job).
    // inherit writes it just after it started the job, which may already
    // be at work; it is waited for.
    pid_t job() const {
        pid_t group = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((group = std::atoi(read_file(record("job")).c_str())) <= 0 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(group, 0) << "no job";
        return group > 0 ? group : 0x7FFFFFFF;
    }
    void use_launcher(const std::string& launcher) {
        launcher_ = launcher;
        options_.program = launcher;
    }
    // The launcher's own pid: unshare's child for a row in a pid namespace.
    pid_t launcher_pid(const harness::Session& s) const {
        if (!GetParam().as_pid_1) return s.child_pid();
        pid_t found = -1;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (found < 0 && std::chrono::steady_clock::now() < limit) {
            DIR* proc = opendir("/proc");
            while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
                const pid_t pid = std::atoi(entry->d_name);
                if (pid > 0 && parent_of(pid) == s.child_pid()) found = pid;
            }
            if (proc != nullptr) closedir(proc);
            if (found < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(found, 0) << "unshare started no launcher";
        return found > 0 ? found : 0x7FFFFFFF;
    }
    // A copy of the launcher that an unprivileged user can run wherever the
    // build lies (a clone in root's home directory is out of nobody's reach).
    std::string launcher_for_nobody() const {
        const std::string copy = record("balemire");
        std::filesystem::copy_file(launcher_, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        chmod(copy.c_str(), 0755);
        chmod(root_.c_str(), 0711);
        return copy;
    }
    // The launcher started by the test helper that leaves it inherited state.
    void inherit(std::vector<std::string> flags) {
        options_.program = INHERIT_BINARY;
        options_.args = std::move(flags);
        options_.args.push_back("--");
        options_.args.push_back(launcher_);
    }
    pid_t wait_for_stand_in(harness::Session& s) const {
        // The shell makes the file before it writes the number: the line is
        // read once it is whole.
        const std::string pid_file = record("pid");
        std::string line;
        EXPECT_TRUE(s.wait_until([&](const harness::Session&) {
            line = read_file(pid_file);
            return !line.empty() && line.back() == '\n';
        })) << s.describe();
        const pid_t pid = static_cast<pid_t>(std::atoi(line.c_str()));
        return pid > 0 ? pid : -1;
    }
    Listing listing() const {
        Listing out;
        list_into(game_, "", out);
        return out;
    }
    // Another user (nobody) holds a shared flock on the game directory, the
    // lock that launchers once took, until the row is over.
    void hold_the_directory_as_nobody() {
        chmod(root_.c_str(), 0711);
        chmod(game_.c_str(), 0755);
        holder_ = fork();
        if (holder_ == 0) {
            setpgid(0, 0);
            execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup",
                  "--clear-groups", "flock", "-s", game_.c_str(), "sleep", "600", nullptr);
            _exit(127);
        }
        ASSERT_GT(holder_, 0);
        setpgid(holder_, holder_);
        const int directory = open(game_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (flock(directory, LOCK_EX | LOCK_NB) == 0) {
            flock(directory, LOCK_UN);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nobody took no lock";
            usleep(10000);
        }
        close(directory);
    }
    // The launcher runs as nobody, who may write what the test records but
    // not the game directory.
    void run_as_nobody() {
        options_.program = "/usr/bin/setpriv";
        options_.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                         launcher_for_nobody()};
        chmod(root_.c_str(), 01733);
    }
    // Another launcher's lock on the installation's lock file, held until
    // the row is over.
    void hold_the_lock_file() {
        held_lock_ = open(game_file(".balemire-installing").c_str(),
                          O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held_lock_, 0);
        ASSERT_EQ(flock(held_lock_, LOCK_EX | LOCK_NB), 0);
    }
    void release_the_lock_file() {
        close(held_lock_);
        held_lock_ = -1;
    }
    // A mount the row makes, undone when it is over.
    bool mount_here(const char* source, const std::string& target, unsigned long flags) {
        if (mount(source, target.c_str(), nullptr, flags, nullptr) != 0) return false;
        if ((flags & MS_REMOUNT) == 0) mounts_.push_back(target);
        return true;
    }

  protected:
    void SetUp() override {
        root_ = dir_.root();
        game_ = dir_.game();
        bin_ = dir_.bin();
        // The tool builds the file it is told to; the game notes how it was
        // started. Both stay quiet on the terminal.
        stand_in("deusf",
                 "[ \"$4\" = BALEM_fx.wad ] || exit 7\n"
                 "echo \"tool args: $*\"\n"
                 "" WHOLE_WAD_PRINTF " > \"$4\"\n");
        stand_in("DOOM2", "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n");
        options_.program = BALEMIRE_BINARY;
        options_.directory = game_;
        options_.set_env = {{"LC_ALL", "C.UTF-8"},
                            {"PATH", dir_.path_with_stand_ins()},
                            {"BALEMIRE_TEST_RECORD", root_},
                            {"BALEMIRE_TEST_GAME", game_}};
        options_.unset_env = {"COLORTERM", "LANG", "LANGUAGE", "LC_CTYPE"};
    }
    // The tmpfs goes before the game directory is removed.
    void TearDown() override {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        if (mounted_) umount2(game_.c_str(), MNT_DETACH);
        if (holder_ > 0) {
            kill(-holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
        if (held_lock_ >= 0) close(held_lock_);
    }

    void check_common(const Case& c, harness::Session& s, int status, const Listing& before);

    harness::GameDirectory dir_;
    std::vector<std::string> mounts_;
    pid_t holder_ = -1;
    int held_lock_ = -1;
};

void FaultMatrix::check_common(const Case& c, harness::Session& s, int status,
                               const Listing& before) {
    const harness::Options& o = options_;
    const std::string& output = s.output();

    // The way it ended, and the exit line.
    if (c.ending_signal != 0 && c.as_pid_1)
        EXPECT_TRUE(screen_reading::exited_with(status, 128 + c.ending_signal))
            << "wait status " << status << "\n" << s.describe();
    else if (c.ending_signal != 0)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ending_signal)
            << "wait status " << status << "\n" << s.describe();
    else
        EXPECT_TRUE(screen_reading::exited_with(status, 0))
            << "wait status " << status << "\n" << s.describe();
    const bool line_on_terminal = c.ending_signal == 0 && o.stdout_mode == Stream::terminal;
    EXPECT_EQ(count(output, exit_line), line_on_terminal ? 1u : 0u) << s.describe();

    // The terminal's mode.
    const termios after = s.terminal_mode(), initial = s.initial_mode();
    EXPECT_EQ(after.c_iflag, initial.c_iflag) << "input mode given back";
    EXPECT_EQ(after.c_oflag, initial.c_oflag) << "output mode given back";
    EXPECT_EQ(after.c_lflag, initial.c_lflag) << "local mode given back";

    // Colours reset last, nothing erased, no cell beyond the 80x25 screen or
    // the terminal addressed.
    const bool drawn = o.controlling_terminal;
    const Sequences written = sequences_in(output);
    if (drawn)
        EXPECT_EQ(written.last_sgr, "\x1b[0m") << "the last attributes written are a reset";
    else
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << "nothing drawn without a terminal";
    EXPECT_EQ(written.first_erase, "") << "nothing is erased";
    const int rows = s.rows(), columns = s.columns();
    EXPECT_LE(written.highest_row, std::min(25, std::max(o.rows, rows)));
    EXPECT_LE(written.widest_column, std::min(80, std::max(o.columns, columns)));

    // Where the exit line went, and how far its line end scrolled the
    // terminal. Rows are counted as they were when the launcher started.
    const int exit_row = drawn ? std::min(24, rows) : 1;
    const int exit_column = drawn ? std::min(10, columns) : 1;
    int scroll = 0;
    long exit_first = -1;  // the exit line's first cell, counted along the rows
    if (line_on_terminal) {
        const int covered = (exit_column - 1 + exit_line_length + columns - 1) / columns;
        const int cursor_row = exit_row + covered;
        scroll = std::max(0, cursor_row - rows);
        exit_first = static_cast<long>(exit_row + top_lost_ - 1) * columns + exit_column - 1;
        std::string text;
        for (long i = exit_first - static_cast<long>(scroll + top_lost_) * columns, k = 0;
             k < exit_line_length;
             ++i, ++k)
            text += s.cell(static_cast<int>(i / columns) + 1, static_cast<int>(i % columns) + 1).text;
        EXPECT_EQ(text, exit_line) << "the exit line from row " << exit_row << ", column "
                                   << exit_column << "\n" << s.describe();
        EXPECT_EQ(s.cursor_row(), cursor_row - scroll) << "after the exit line's line end";
        EXPECT_EQ(s.cursor_column(), 1);
    } else if (c.ending_signal == 0) {
        EXPECT_EQ(s.cursor_row(), exit_row) << "left where the exit line would start";
        EXPECT_EQ(s.cursor_column(), exit_column);
    } else if (drawn) {
        // Ended by a signal: below the box, where the prompt overwrites
        // nothing; after what the game printed, under it.
        EXPECT_EQ(s.cursor_row(), c.ended_row != 0 ? c.ended_row : exit_row)
            << "the cursor at the end\n" << s.describe();
        EXPECT_EQ(s.cursor_column(), 1);
    }

    // Every cell outside the box: the user's colours, and what was there.
    const int kept_rows = std::min(o.rows, top_lost_ + rows);
    const int kept_columns = std::min(o.columns, columns);
    std::ostringstream wrong_colour, wrong_text;
    int colour_faults = 0, text_faults = 0;
    for (int r = 1; r <= rows; ++r) {
        const int original = r + scroll + top_lost_;
        for (int column = 1; column <= columns; ++column) {
            if (drawn && original >= box_top && original <= box_bottom && column >= box_left &&
                column <= box_right)
                continue;
            const harness::Cell cell = s.cell(r, column);
            if (cell.fg_index != -1 || cell.bg_index != -1 || cell.bold || cell.blink ||
                cell.reverse || cell.underline || cell.italic) {
                if (colour_faults++ < 5) wrong_colour << " (" << r << "," << column << ")";
            }
            if (c.screen_lost ||
                std::find(c.foreign_rows.begin(), c.foreign_rows.end(), original) !=
                    c.foreign_rows.end())
                continue;
            const long index = static_cast<long>(original - 1) * columns + column - 1;
            if (exit_first >= 0 && index >= exit_first && index < exit_first + exit_line_length)
                continue;
            const std::string expected = original <= kept_rows && column <= kept_columns
                                             ? std::string(1, prefill_char(original, column))
                                             : " ";
            if (cell.text != expected && text_faults++ < 5)
                wrong_text << " (" << r << "," << column << ") '" << cell.text << "' for '"
                           << expected << "'";
        }
    }
    EXPECT_EQ(colour_faults, 0) << "cells outside the box not in the user's colours:"
                                << wrong_colour.str() << "\n" << s.describe();
    EXPECT_EQ(text_faults, 0) << "cells outside the box lost what they showed:"
                              << wrong_text.str() << "\n" << s.describe();

    // The problem panel, where the whole screen can be seen.
    const bool whole_screen = drawn && std::min(o.rows, rows) >= 24 && std::min(o.columns, columns) >= 80;
    if (whole_screen && !c.screen_lost) {
        EXPECT_EQ(output.find(" The problem is: ") != std::string::npos, !c.panel_1.empty())
            << s.describe();
        if (!c.panel_1.empty()) {
            const std::string second =
                c.status_from_shell ? "      exit status " + std::to_string(shell_status_) + " !!"
                                    : c.panel_2;
            EXPECT_EQ(cells(s, 18 - scroll, 21, 60), pad(c.panel_1, 40)) << s.describe();
            EXPECT_EQ(cells(s, 19 - scroll, 21, 60), pad(second, 40));
        }
    }

    // What was built and run, and the user's files.
    if (!c.files_change) {
        EXPECT_EQ(exists(game_file("BALEM_fx.wad")), c.installs);
        const Listing now = listing();
        const Listing was = users_part(before, before), is = users_part(now, before);
        EXPECT_TRUE(was == is) << "the user's files changed:\n" << differences(was, is);
    }
    EXPECT_EQ(exists(record("game-args")), c.game);
    if (c.game) {
        EXPECT_EQ(read_file(record("game-args")), std::string(expected::game_arguments) + "\n");
    }
}

TEST_P(FaultMatrix, KeepsItsPromises) {
    const Case& c = GetParam();
    if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
    if (c.tmpfs_kib > 0) {
        const std::string size = "size=" + std::to_string(c.tmpfs_kib) + "k";
        if (mount("tmpfs", game_.c_str(), "tmpfs", 0, size.c_str()) != 0)
            GTEST_SKIP() << "this machine cannot mount a tmpfs";
        mounted_ = true;
    }
    // On a small tmpfs the files are empty, so that they take no space.
    for (const std::string& name : required)
        file(name, c.tmpfs_kib > 0 ? "" : "contents of " + name + "\n");
    if (c.prepare) c.prepare(*this);
    if (c.as_pid_1 && skip_.empty()) {
        if (std::system("unshare -p -f --mount-proc true 2>/dev/null") != 0)
            skip_ = "unshare cannot make a pid namespace here: pid 1 is not tested";
        options_.program = "unshare";
        options_.args = {"-p", "-f", "--mount-proc", launcher_};
    }
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    options_.prefill = prefill(options_.rows, options_.columns);
    const Listing before = listing();

    harness::Session s(options_);
    s.start();
    const bool prompt_shown =
        options_.controlling_terminal && options_.rows >= 14 && options_.columns >= 54;
    if (c.before_key) c.before_key(*this, s);
    s.wait_until([&](const harness::Session& session) {
            return !session.running() || at_key_wait(session, prompt_shown);
        },
        c.limit);
    const bool waits = s.running() && at_key_wait(s, prompt_shown);
    EXPECT_EQ(waits, c.waits_anyway || (c.installs && !c.installed_before &&
                                        options_.stdin_mode == Stream::terminal))
        << "the key wait " << (waits ? "came" : "did not come") << "\n" << s.describe();
    if (waits) {
        // One key at a time without echo, the rest of the mode the user's.
        const termios during = s.terminal_mode(), initial = s.initial_mode();
        EXPECT_EQ(during.c_iflag, initial.c_iflag);
        EXPECT_EQ(during.c_oflag, initial.c_oflag);
        EXPECT_EQ(during.c_lflag, initial.c_lflag & ~static_cast<tcflag_t>(ICANON | ECHO));
        if (c.at_key)
            c.at_key(*this, s);
        else
            s.send("k");
    }
    if (c.after_key) c.after_key(*this, s);
    const int status = s.wait_exit(c.limit);
    check_common(c, s, status, before);
    if (c.verify) c.verify(*this, s);
}

std::string name_of(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// --- Checks that several rows share.

// The message window after a good installation, repainted row by row.
void window_after_installing(FaultMatrix&, harness::Session& s) {
    const char* const* rows = expected::key_wait_window;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cells(s, 6 + i, 22, 58), pad(rows[i], 37)) << "row " << 6 + i << "\n"
                                                                << s.describe();
}

Hook output_has(std::string text) {
    return [text](FaultMatrix&, harness::Session& s) {
        EXPECT_NE(s.output().find(text), std::string::npos) << "no '" << text << "'";
    };
}

// What the tool's shell said went into NULL, not onto the terminal.
Hook null_has(std::string text) {
    return [text](FaultMatrix& w, harness::Session& s) {
        EXPECT_NE(read_file(w.game_file("NULL")).find(text), std::string::npos)
            << "no '" << text << "' in NULL";
        EXPECT_EQ(s.output().find(text), std::string::npos) << "'" << text << "' on the terminal";
    };
}

Hook both(Hook first, Hook second) {
    return [first, second](FaultMatrix& w, harness::Session& s) {
        first(w, s);
        second(w, s);
    };
}

// --- Signals ---------------------------------------------------------------

// Whether the process has a handler of its own for the signal (the SigCgt
// mask of /proc/PID/status).
bool catches(pid_t pid, int signal_number) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 7, "SigCgt:") != 0) continue;
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (mask >> (signal_number - 1)) & 1;
    }
    return false;
}

// The states of the processes of a process group, one letter each ('T'
// stopped, 'D' waiting in the kernel, ...), in no particular order.
std::string states_of_group(pid_t group) {
    std::string states;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return states;
    while (dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        const size_t end_of_name = stat.rfind(')');
        if (end_of_name == std::string::npos) continue;
        char state = 0;
        long parent = 0, process_group = 0;
        if (std::sscanf(stat.c_str() + end_of_name + 1, " %c %ld %ld", &state, &parent,
                        &process_group) == 3 &&
            process_group == group)
            states += state;
    }
    closedir(proc);
    return states;
}

// Whether the group is stopped: a process that vforked a child that was
// stopped before it could exec waits in the kernel ('D') until the child
// goes on, so it counts as stopped with it; one that ended just before its
// stopped parent could reap it ('Z') is no longer running either.
bool group_stopped(pid_t group) {
    const std::string states = states_of_group(group);
    return states.find('T') != std::string::npos &&
           states.find_first_not_of("TDZ") == std::string::npos;
}

pid_t parent_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) return -1;
    char state = 0;
    int parent = -1;
    std::sscanf(stat.c_str() + end_of_name + 1, " %c %d", &state, &parent);
    return parent;
}

// A tool that has written half of its file, left the terminal raw and goes on.
const char half_build[] = "printf 'PWAD, half of it' > \"$4\"\nstty raw -echo\n";

std::vector<Case> signal_cases() {
    std::vector<Case> table;
    const std::pair<int, const char*> endings[] = {
        {SIGINT, "Sigint"}, {SIGTERM, "Sigterm"}, {SIGHUP, "Sighup"}};
    for (const auto& ending : endings) {
        const int signal_number = ending.first;
        table.push_back(row(std::string(ending.second) + "AtTheKeyWait")
                            .at([signal_number](FaultMatrix&, harness::Session& s) {
                                s.signal(signal_number);
                            })
                            .ends_by(signal_number)
                            .then(window_after_installing));
    }
    // Ctrl-C typed at the key wait, read back through the terminal.
    table.push_back(row("CtrlCTypedAtTheKeyWait")
                        .at([](FaultMatrix&, harness::Session& s) { s.send("\x03"); })
                        .ends_by(SIGINT)
                        .then(window_after_installing));
    // Ctrl-\ as well; a core dump would land in the game directory.
    table.push_back(row("CtrlBackslashTypedAtTheKeyWait")
                        .setup([](FaultMatrix&) {
                            struct rlimit no_core = {0, 0};
                            getrlimit(RLIMIT_CORE, &no_core);
                            no_core.rlim_cur = 0;
                            setrlimit(RLIMIT_CORE, &no_core);
                        })
                        .at([](FaultMatrix&, harness::Session& s) { s.send("\x1c"); })
                        .ends_by(SIGQUIT)
                        .then(window_after_installing));
    // While an outside program runs, a Ctrl-C is the program's, as with
    // system(3): the launcher itself goes on, and says that the
    // installation was broken off.
    table.push_back(row("SigintToTheGroupWhileTheToolRuns")
                        .setup([](FaultMatrix& w) { w.waiting_stand_in("deusf"); })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            s.signal(SIGINT);
                        })
                        .broken_off());
    table.push_back(row("SigintToTheToolWhileItRuns")
                        .setup([](FaultMatrix& w) { w.waiting_stand_in("deusf"); })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            pid_t tool = w.wait_for_stand_in(s);
                            ASSERT_GT(tool, 0);
                            kill(tool, SIGINT);
                        })
                        .broken_off());
    table.push_back(row("SigintToTheGroupWhileTheGameRuns")
                        .setup([](FaultMatrix& w) { w.waiting_stand_in("DOOM2"); })
                        .after([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            s.signal(SIGINT);
                        })
                        .no_game());
    table.push_back(row("SigintToTheGameWhileItRuns")
                        .setup([](FaultMatrix& w) { w.waiting_stand_in("DOOM2"); })
                        .after([](FaultMatrix& w, harness::Session& s) {
                            pid_t game = w.wait_for_stand_in(s);
                            ASSERT_GT(game, 0);
                            kill(game, SIGINT);
                        })
                        .no_game());
    // A hang-up (the terminal window closed) or a termination request, sent
    // to the launcher's job or to the launcher alone: it reaches the tool or
    // the game, what the tool left is removed, the terminal comes back, and
    // the launcher ends as the signal asks. The launcher runs as a job of a
    // shell with job control, as in a terminal window: not as the session's
    // leader, whose end would hang up the terminal and so end the game too.
    const std::pair<int, const char*> requests[] = {{SIGHUP, "Sighup"}, {SIGTERM, "Sigterm"}};
    for (const auto& request : requests) {
        const int signal_number = request.first;
        const std::string name = request.second;
        auto to_the_job = [signal_number](FaultMatrix& w, harness::Session& s) {
            w.wait_for_stand_in(s);
            kill(-w.job(), signal_number);
        };
        auto to_the_launcher = [signal_number](FaultMatrix& w, harness::Session& s) {
            w.wait_for_stand_in(s);
            kill(w.job(), signal_number);
        };
        auto half_building = [](FaultMatrix& w) {
            w.waiting_stand_in("deusf", half_build);
            w.inherit({"--job", w.record("job")});
        };
        auto waiting_game = [](FaultMatrix& w) {
            w.waiting_stand_in("DOOM2");
            w.inherit({"--job", w.record("job")});
        };
        table.push_back(row(name + "ToTheJobWhileTheToolWrites")
                            .setup(half_building)
                            .before(to_the_job)
                            .ends_by(signal_number)
                            .builds_nothing());
        table.push_back(row(name + "ToTheLauncherAloneWhileTheToolWrites")
                            .setup(half_building)
                            .before(to_the_launcher)
                            .ends_by(signal_number)
                            .builds_nothing());
        table.push_back(row(name + "ToTheJobWhileTheGameRuns")
                            .setup(waiting_game)
                            .after(to_the_job)
                            .ends_in_the_game_by(signal_number));
        table.push_back(row(name + "ToTheLauncherAloneWhileTheGameRuns")
                            .setup(waiting_game)
                            .after(to_the_launcher)
                            .ends_in_the_game_by(signal_number));
    }
    // From a script, the launcher leads no group of its own, and the request
    // reaches it alone. The command's whole tree (here a process the tool or
    // the game left in the background) ends before the launcher does, so
    // nothing builds after it and its lock is free only once all is over.
    for (const auto& request : requests) {
        const int signal_number = request.first;
        const std::string name = request.second;
        auto tree = [](const char* program, const char* first) {
            return [program, first](FaultMatrix& w) {
                w.waiting_stand_in(program, std::string(first) +
                                                "sleep 60 &\n"
                                                "echo $! > \"$BALEMIRE_TEST_RECORD/left\"\n");
                w.inherit({"--report", w.record("report")});
            };
        };
        auto to_the_launcher = [signal_number](FaultMatrix& w, harness::Session& s) {
            const pid_t program = w.wait_for_stand_in(s);
            ASSERT_GT(program, 0);
            // The script's child on the way up from the stand-in.
            pid_t launcher = program;
            while (launcher > 1 && parent_of(launcher) != s.child_pid())
                launcher = parent_of(launcher);
            ASSERT_GT(launcher, 1);
            ASSERT_NE(launcher, getpgid(launcher)) << "the launcher leads no group";
            kill(launcher, signal_number);
        };
        auto nothing_outlives = [](FaultMatrix& w, harness::Session&) {
            for (const char* which : {"pid", "left"}) {
                const pid_t pid = std::atoi(read_file(w.record(which)).c_str());
                ASSERT_GT(pid, 0) << which;
                EXPECT_NE(kill(pid, 0), 0) << which << " " << pid << " outlived the launcher";
            }
        };
        table.push_back(row(name + "FromAScriptWhileTheToolWrites")
                            .setup(tree("deusf", half_build))
                            .before(to_the_launcher)
                            .ends_by(signal_number)
                            .builds_nothing()
                            .then(nothing_outlives));
        table.push_back(row(name + "FromAScriptWhileTheGameRuns")
                            .setup(tree("DOOM2", ""))
                            .after(to_the_launcher)
                            .ends_in_the_game_by(signal_number)
                            .then(nothing_outlives));
    }
    // A game that printed a screenful and runs on: a termination request
    // leaves its lines as they are and the cursor under them.
    table.push_back(row("SigtermToTheJobAfterTheGamePrintedAScreenful")
                        .setup([](FaultMatrix& w) {
                            w.waiting_stand_in("DOOM2", "i=1; while [ $i -le 30 ]; do "
                                                        "echo \"game line $i\"; i=$((i + 1)); done\n");
                            w.inherit({"--job", w.record("job")});
                        })
                        .after([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            ASSERT_TRUE(s.wait_for_text("game line 30")) << s.describe();
                            kill(-w.job(), SIGTERM);
                        })
                        .ends_in_the_game_by(SIGTERM, 25)
                        .loses_screen()
                        .then([](FaultMatrix&, harness::Session& s) {
                            EXPECT_EQ(cells(s, 24, 1, 14), pad("game line 30", 14)) << s.describe();
                        }));
    // A termination request just after a game that left the terminal raw,
    // while the launcher asks a terminal that never answers where its
    // cursor is: the terminal is given back all the same. (The request
    // comes from a process of its own, which the end of the game's group
    // leaves alone.)
    table.push_back(
        row("SigtermJustAfterAGameThatLeftTheTerminalRaw")
            .setup([](FaultMatrix& w) {
                w.options_.answers_queries = false;
                w.stand_in("DOOM2",
                           "launcher=$PPID\n"
                           "case $(cat /proc/$launcher/comm) in\n"
                           "  sh|dash|bash) read -r _ _ _ launcher _ < /proc/$launcher/stat ;;\n"
                           "esac\n"
                           "stty raw -echo\n"
                           "setsid sh -c \"echo $launcher > '$BALEMIRE_TEST_RECORD/killer'; "
                           "sleep 0.2; kill -TERM $launcher\" </dev/null >/dev/null 2>&1 &\n"
                           "while [ ! -s \"$BALEMIRE_TEST_RECORD/killer\" ]; do sleep 0.01; done\n");
            })
            .ends_in_the_game_by(SIGTERM));
    // Nothing the launcher ignores or blocks for itself reaches them.
    table.push_back(
        row("OutsideProgramsGetEverySignalAtItsDefault")
            .setup([](FaultMatrix& w) {
                const std::string note = "grep -E '^Sig(Blk|Ign):' /proc/self/status > "
                                         "\"$BALEMIRE_TEST_RECORD/";
                w.stand_in("deusf", note + "tool-signals\"\n" WHOLE_WAD_PRINTF " > \"$4\"\n");
                w.stand_in("DOOM2", note + "game-signals\"\n"
                                    "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n");
            })
            .then([](FaultMatrix& w, harness::Session&) {
                for (const char* program : {"tool-signals", "game-signals"}) {
                    unsigned long long blocked = ~0ULL, ignored = ~0ULL;
                    ASSERT_EQ(std::sscanf(read_file(w.record(program)).c_str(),
                                          "SigBlk: %llx SigIgn: %llx", &blocked, &ignored),
                              2)
                        << program;
                    // Signals 1-31; the C library keeps the real-time ones above.
                    EXPECT_EQ(blocked & 0x7FFFFFFFu, 0u) << program;
                    EXPECT_EQ(ignored & 0x7FFFFFFFu, 0u) << program;
                }
            }));
    return table;
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultMatrix, ::testing::ValuesIn(signal_cases()), name_of);

// --- Jobs ------------------------------------------------------------------
//
// The launcher as a job of a shell with job control (inherit --job): the
// command has the terminal while it runs, the launcher's terminal mode is
// set only while it is in the foreground, and as pid 1 of a pid namespace
// (unshare, as in a container) it still ends as a signal asks. The table
// runs against each build of the launcher.

// Waits until the job has stopped, or gone on, so many times.
bool job_was(const char* what, const FaultMatrix& w, harness::Session& s, int times) {
    const std::string line = std::string(what) + "\n";
    return s.wait_until([&](const harness::Session&) {
        return static_cast<int>(count(read_file(w.record("job")), line)) >= times;
    });
}

bool stopped_again(const FaultMatrix& w, harness::Session& s, int times) {
    return job_was("stopped", w, s, times);
}

// The mode a program in the foreground may have set: no echo, as for a
// password, and lines still read whole (so no key wait would take it).
termios foreground_programs_mode(const harness::Session& s) {
    termios mode = s.initial_mode();
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    return mode;
}

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

// The launcher's state letter ('S' sleeping, 'T' stopped, ...).
char state_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t end_of_name = stat.rfind(')');
    char state = 0;
    if (end_of_name != std::string::npos) std::sscanf(stat.c_str() + end_of_name + 1, " %c", &state);
    return state;
}

// A tool that says who it is, then waits for the test's "go" to build.
void gated_tool(FaultMatrix& w) {
    w.stand_in("deusf",
               "echo $$ > \"$BALEMIRE_TEST_RECORD/pid\"\n"
               "while [ ! -e \"$BALEMIRE_TEST_RECORD/go\" ]; do sleep 0.01; done\n"
               "" WHOLE_WAD_PRINTF " > \"$4\"\n");
}

// A later run on a terminal whose answers the row itself sends, followed by
// a shell that records in "left" what was typed and not taken.
void answered_by_the_test_before_a_shell(FaultMatrix& w) {
    w.file("BALEM_fx.wad", expected::whole_wad());
    w.options_.answers_queries = false;
    w.options_.program = "/bin/sh";
    w.options_.args = {"-c", "\"$0\"; mode=$(stty -g); stty -icanon min 0 time 10; "
                             "head -c 20 > \"$BALEMIRE_TEST_RECORD/left\"; stty \"$mode\"",
                       w.launcher_};
}

void let_the_tool_build(FaultMatrix& w) { std::ofstream(w.record("go")) << "go\n"; }

// "fg" to a launcher whose job was stopped once and goes on: the terminal
// is the tool's group's again, a Ctrl-Z stops the tool (the job's second
// stop), and after another "fg" the tool builds.
void fg_gives_the_tool_the_terminal_and_ctrl_z_stops_it(FaultMatrix& w, harness::Session& s,
                                                        pid_t group) {
    kill(s.child_pid(), SIGUSR1);  // fg: no SIGCONT to a running job
    EXPECT_TRUE(s.wait_until([group](const harness::Session& session) {
        return session.foreground_group() == group;
    })) << "the terminal is the tool's, not " << s.foreground_group() << "\n" << s.describe();
    s.send("\x1a");
    EXPECT_TRUE(stopped_again(w, s, 2)) << s.describe();
    EXPECT_TRUE(s.wait_until([group](const harness::Session&) { return group_stopped(group); }))
        << "Ctrl-Z stops the tool again: " << states_of_group(group);
    kill(s.child_pid(), SIGUSR1);  // fg
    let_the_tool_build(w);
}

std::vector<Case> job_cases() {
    std::vector<Case> table;
    // Ctrl-C typed: the terminal echoes ^C where its cursor is.
    table.push_back(row("CtrlCWhileTheToolRuns")
                        .setup([](FaultMatrix& w) { w.waiting_stand_in("deusf"); })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            s.send("\x03");
                        })
                        .broken_off());
    // Ctrl-\ is the tool's as well: it ends by SIGQUIT, and the launcher
    // says so as for Ctrl-C (no core limit, so that nothing lands in the
    // game directory).
    table.push_back(row("CtrlBackslashWhileTheToolRuns")
                        .setup([](FaultMatrix& w) {
                            struct rlimit no_core = {0, 0};
                            getrlimit(RLIMIT_CORE, &no_core);
                            no_core.rlim_cur = 0;
                            setrlimit(RLIMIT_CORE, &no_core);
                            w.waiting_stand_in("deusf");
                        })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            s.send("\x1c");
                        })
                        .broken_off());
    table.push_back(row("CtrlCWhileTheGameRuns")
                        .setup([](FaultMatrix& w) { w.waiting_stand_in("DOOM2"); })
                        .after([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            s.send("\x03");
                        })
                        .no_game()
                        .foreign({21}));
    // Ctrl-Z in the game, then "fg": the terminal is the game's again, with
    // what it printed as it was; nothing of the launcher's screen is drawn
    // over it, and the exit line follows under the game's output.
    table.push_back(
        row("CtrlZThenFgWhileTheGameRuns")
            .setup([](FaultMatrix& w) {
                w.stand_in("DOOM2",
                           "echo 'game line 1'\n"
                           "echo $$ > \"$BALEMIRE_TEST_RECORD/pid\"\n"
                           "while [ ! -e \"$BALEMIRE_TEST_RECORD/go\" ]; do sleep 0.01; done\n"
                           "i=2; while [ $i -le 30 ]; do echo \"game line $i\"; i=$((i + 1)); done\n"
                           "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n");
                w.inherit({"--job", w.record("job")});
            })
            .after([](FaultMatrix& w, harness::Session& s) {
                const pid_t game = w.wait_for_stand_in(s);
                ASSERT_GT(game, 0);
                const pid_t group = getpgid(game);
                ASSERT_TRUE(s.wait_for_text("game line 1")) << s.describe();
                s.send("\x1a");
                ASSERT_TRUE(stopped_again(w, s, 1)) << s.describe();
                EXPECT_TRUE(s.wait_until([group](const harness::Session&) {
                    return group_stopped(group);
                })) << "Ctrl-Z stops the game: " << states_of_group(group);
                s.pump();
                w.mark_ = s.output().size();
                kill(s.child_pid(), SIGUSR1);  // fg
                EXPECT_TRUE(s.wait_until([group](const harness::Session& session) {
                    return session.foreground_group() == group &&
                           states_of_group(group).find('T') == std::string::npos;
                })) << "the game goes on with the terminal\n" << s.describe();
                let_the_tool_build(w);
            })
            .loses_screen()
            .then([](FaultMatrix& w, harness::Session& s) {
                EXPECT_EQ(s.output().find("\u2554", w.mark_), std::string::npos)
                    << "the box was drawn over the game's output\n" << s.describe();
                EXPECT_EQ(cells(s, 23, 1, 13), pad("game line 30", 13)) << s.describe();
            }));
    // Ctrl-Z at the tool, then "kill %1": the shell takes the terminal back
    // when the job stops; "kill %1" sends SIGTERM and then SIGCONT to the
    // stopped job, which goes on in the background.
    table.push_back(row("CtrlZThenKillTheJobWhileTheToolWrites")
                        .setup([](FaultMatrix& w) {
                            w.waiting_stand_in("deusf", "printf 'PWAD, half of it' > \"$4\"\n");
                            w.inherit({"--job", w.record("job")});
                        })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            w.wait_for_stand_in(s);
                            s.send("\x1a");
                            EXPECT_TRUE(s.wait_until([&w](const harness::Session&) {
                                return read_file(w.record("job")).find("stopped") !=
                                       std::string::npos;
                            })) << s.describe();
                            kill(-w.job(), SIGTERM);
                            kill(-w.job(), SIGCONT);
                        })
                        .ends_by(SIGTERM)
                        .builds_nothing()
                        .foreign({14, 15, 16}));  // ^Z and the shell's line
    // Ctrl-Z at the tool stops the tool and the launcher; "fg" gives the
    // terminal to the tool again and continues both, and the installation
    // goes on to its end.
    table.push_back(row("CtrlZThenFgWhileTheToolRuns")
                        .setup([](FaultMatrix& w) {
                            w.stand_in("deusf",
                                       "echo $$ > \"$BALEMIRE_TEST_RECORD/pid\"\n"
                                       "while [ ! -e \"$BALEMIRE_TEST_RECORD/go\" ]; do sleep 0.01; done\n"
                                       "" WHOLE_WAD_PRINTF " > \"$4\"\n");
                            w.inherit({"--job", w.record("job")});
                        })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            const pid_t tool = w.wait_for_stand_in(s);
                            ASSERT_GT(tool, 0);
                            s.send("\x1a");
                            EXPECT_TRUE(s.wait_until([&w](const harness::Session&) {
                                return read_file(w.record("job")).find("stopped") !=
                                       std::string::npos;
                            })) << s.describe();
                            // The command's whole group stops, the tool with it.
                            const pid_t group = getpgid(tool);
                            EXPECT_TRUE(s.wait_until([group](const harness::Session&) {
                                return group_stopped(group);
                            })) << "the tool is stopped; the group's states: "
                                << states_of_group(group);
                            kill(s.child_pid(), SIGUSR1);  // fg
                            EXPECT_TRUE(s.wait_until([group](const harness::Session&) {
                                return states_of_group(group).find('T') == std::string::npos;
                            })) << "the tool goes on; the group's states: "
                                << states_of_group(group);
                            std::ofstream(w.record("go")) << "go\n";
                        })
                        .foreign({14, 15, 16, 17}));  // ^Z, the shell's lines
    // Ctrl-Z, "bg" and "fg" at the tool: the tool has the terminal again,
    // and a second Ctrl-Z stops it (and the launcher) once more.
    table.push_back(row("CtrlZBgFgThenCtrlZAgainWhileTheToolRuns")
                        .setup([](FaultMatrix& w) {
                            gated_tool(w);
                            w.inherit({"--job", w.record("job")});
                        })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            const pid_t tool = w.wait_for_stand_in(s);
                            ASSERT_GT(tool, 0);
                            const pid_t group = getpgid(tool);
                            s.send("\x1a");
                            ASSERT_TRUE(stopped_again(w, s, 1)) << s.describe();
                            kill(s.child_pid(), SIGUSR2);  // bg
                            EXPECT_TRUE(job_was("continued", w, s, 1)) << s.describe();
                            EXPECT_TRUE(s.wait_until([group](const harness::Session&) {
                                return states_of_group(group).find('T') == std::string::npos;
                            })) << "the tool goes on in the background: " << states_of_group(group);
                            fg_gives_the_tool_the_terminal_and_ctrl_z_stops_it(w, s, group);
                        })
                        .foreign({14, 15, 16, 17, 18, 19, 20}));  // ^Z and the shell's lines
    // The launcher alone stopped and continued (kill -STOP, kill -CONT),
    // then "fg": the terminal goes to the tool, and Ctrl-Z stops it.
    table.push_back(row("StopContAndFgWhileTheToolRuns")
                        .setup([](FaultMatrix& w) {
                            gated_tool(w);
                            w.inherit({"--job", w.record("job")});
                        })
                        .before([](FaultMatrix& w, harness::Session& s) {
                            const pid_t tool = w.wait_for_stand_in(s);
                            ASSERT_GT(tool, 0);
                            const pid_t group = getpgid(tool);
                            kill(w.job(), SIGSTOP);
                            ASSERT_TRUE(stopped_again(w, s, 1)) << s.describe();
                            kill(w.job(), SIGCONT);
                            ASSERT_TRUE(job_was("continued", w, s, 1)) << s.describe();
                            fg_gives_the_tool_the_terminal_and_ctrl_z_stops_it(w, s, group);
                        })
                        .foreign({14, 15, 16, 17, 18, 19}));
    // Started in the background ("balemire &"), the build slow, while the
    // program in the foreground has a mode of its own; with SIGTTOU and
    // SIGTTIN ignored as well. The launcher draws, but leaves the mode alone
    // up to its key wait, where it waits; "fg" brings it to the key wait
    // in key mode, with the user's mode afterwards.
    const std::pair<const char*, std::vector<std::string>> backgrounds[] = {
        {"InTheBackgroundWhileTheToolRuns", {}},
        {"InTheBackgroundWithTtyStopsIgnored", {"--ignore-tty-stops"}}};
    for (const auto& background : backgrounds) {
        const std::vector<std::string> flags = background.second;
        table.push_back(
            row(background.first)
                .setup([flags](FaultMatrix& w) {
                    gated_tool(w);
                    std::vector<std::string> all = {"--job", w.record("job"), "--in-background"};
                    all.insert(all.end(), flags.begin(), flags.end());
                    w.inherit(all);
                })
                .before([](FaultMatrix& w, harness::Session& s) {
                    ASSERT_GT(w.wait_for_stand_in(s), 0);
                    const termios foreground = foreground_programs_mode(s);
                    s.set_terminal_mode(foreground);
                    let_the_tool_build(w);
                    const pid_t launcher = w.job();
                    EXPECT_TRUE(s.wait_until([launcher](const harness::Session& session) {
                        return session.output().find(expected::press_key) != std::string::npos &&
                               catches(launcher, SIGCONT) && state_of(launcher) == 'S';
                    })) << "the launcher waits for its key in the background\n" << s.describe();
                    EXPECT_TRUE(same_mode(s.terminal_mode(), foreground))
                        << "the foreground program's mode was changed\n" << s.describe();
                    // The shell puts the user's mode back before "fg", which
                    // sends no SIGCONT to a job that runs.
                    s.set_terminal_mode(s.initial_mode());
                    kill(s.child_pid(), SIGUSR1);
                })
                .foreign({14, 15}));  // "fg"'s line
    }
    // As pid 1 of a pid namespace: a hang-up or a termination request at the
    // key wait or while the tool writes ends the launcher, which the system
    // kills by no signal of its own, with 128 + the signal, the terminal
    // given back and nothing of the tool's left.
    const std::pair<int, const char*> requests[] = {{SIGHUP, "Sighup"}, {SIGTERM, "Sigterm"}};
    for (const auto& request : requests) {
        const int signal_number = request.first;
        const std::string name = request.second;
        table.push_back(row(name + "AtTheKeyWaitAsPid1")
                            .in_a_pid_namespace()
                            .at([signal_number](FaultMatrix& w, harness::Session& s) {
                                kill(w.launcher_pid(s), signal_number);
                            })
                            .ends_by(signal_number)
                            .then(window_after_installing));
        table.push_back(row(name + "WhileTheToolWritesAsPid1")
                            .in_a_pid_namespace()
                            .setup([](FaultMatrix& w) { w.waiting_stand_in("deusf", half_build); })
                            .before([signal_number](FaultMatrix& w, harness::Session& s) {
                                w.wait_for_stand_in(s);
                                kill(w.launcher_pid(s), signal_number);
                            })
                            .ends_by(signal_number)
                            .builds_nothing());
    }
    return table;
}

// The rows again with another build of the launcher, skipped with MISSING
// where it was not built.
std::vector<Case> with_launcher(std::vector<Case> table, const std::string& launcher,
                                const std::string& missing) {
    for (Case& c : table) {
        const auto prepare = c.prepare;
        c.prepare = [launcher, missing, prepare](FaultMatrix& w) {
            if (launcher.empty()) {
                w.skip_ = missing;
                return;
            }
            w.use_launcher(launcher);
            if (prepare) prepare(w);
        };
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaultMatrix, ::testing::ValuesIn(job_cases()), name_of);
INSTANTIATE_TEST_SUITE_P(JobsPortableSpawn, FaultMatrix,
                         ::testing::ValuesIn(with_launcher(job_cases(),
                                                           BALEMIRE_PORTABLE_SPAWN_BINARY, "")),
                         name_of);
INSTANTIATE_TEST_SUITE_P(
    JobsMusl, FaultMatrix,
    ::testing::ValuesIn(with_launcher(job_cases(), BALEMIRE_MUSL_BINARY,
                                      "musl-gcc was not found when this was built: the "
                                      "launcher built with musl is not tested "
                                      "(scripts/setup-test-deps installs musl-tools)")),
    name_of);

// --- Standard streams ------------------------------------------------------

std::vector<Case> stream_cases() {
    auto stdin_is = [](Stream mode) {
        return [mode](FaultMatrix& w) { w.options_.stdin_mode = mode; };
    };
    auto stdout_is = [](Stream mode) {
        return [mode](FaultMatrix& w) { w.options_.stdout_mode = mode; };
    };
    return {
        row("StdinFromDevNull").setup(stdin_is(Stream::dev_null)),
        row("StdinFromAPipeThatCloses").setup(stdin_is(Stream::pipe_closed_early)),
        row("StdinFromAFileOfOneByte").setup([](FaultMatrix& w) {
            std::ofstream(w.record("one-byte")) << "y";
            w.options_.stdin_mode = Stream::file;
            w.options_.stdin_file = w.record("one-byte");
        }),
        row("StdinClosed").setup(stdin_is(Stream::closed)),
        // The exit line goes nowhere; above all not onto the screen.
        row("StdoutClosed").setup(stdout_is(Stream::closed)),
        row("StdoutToDevFull").setup(stdout_is(Stream::dev_full)),
        row("StdoutToAPipeWhoseReaderHasGone").setup(stdout_is(Stream::pipe_closed_early)),
        // (Standard error stays the terminal: with no descriptor of it open
        // at all, the harness takes the terminal for closed.)
        row("StdinAndStdoutClosed").setup([](FaultMatrix& w) {
            w.options_.stdin_mode = Stream::closed;
            w.options_.stdout_mode = Stream::closed;
        }),
        // Without a controlling terminal nothing is drawn; the key is still
        // read from standard input, here the same pseudo-terminal.
        row("NoControllingTerminal").setup([](FaultMatrix& w) {
            w.options_.controlling_terminal = false;
        }),
        row("NoControllingTerminalNorInput").setup([](FaultMatrix& w) {
            w.options_.controlling_terminal = false;
            w.options_.stdin_mode = Stream::dev_null;
        }),
    };
}

INSTANTIATE_TEST_SUITE_P(Streams, FaultMatrix, ::testing::ValuesIn(stream_cases()), name_of);

// --- Terminals -------------------------------------------------------------

std::vector<Case> terminal_cases() {
    auto size = [](int rows, int columns) {
        return [rows, columns](FaultMatrix& w) {
            w.options_.rows = rows;
            w.options_.columns = columns;
        };
    };
    auto frame_top = [](std::string expected) -> Hook {
        return [expected](FaultMatrix&, harness::Session& s) {
            EXPECT_EQ(cells(s, 5, 20, 61), expected) << s.describe();
        };
    };
    std::string bottom = "╚";
    for (int i = 0; i < 40; ++i) bottom += "═";
    bottom += "╝";
    const std::string utf8_top = "╔══════ The BALEMIRE for DOOM ][ ════════╗";
    return {
        // The exit line's line end scrolls a 24-row terminal by one row.
        row("Terminal80x24").setup(size(24, 80)).then([utf8_top](FaultMatrix&, harness::Session& s) {
            EXPECT_EQ(cells(s, 4, 20, 61), utf8_top) << s.describe();
        }),
        row("Terminal40x10").setup(size(10, 40)),
        row("Terminal132x50").setup(size(50, 132)).then(frame_top(utf8_top)),
        // Smaller at the key wait: the rest is clipped to the new size.
        // Smaller at the key wait: drawn again at once, clipped to the new size.
        row("ShrunkAtTheKeyWait")
            .at([utf8_top](FaultMatrix& w, harness::Session& s) {
                s.resize(20, 60);
                w.mark_ = s.output().size();
                // The emulator keeps the bottom rows of a terminal made shorter.
                for (int r = 1; r <= s.rows(); ++r)
                    if (s.row_text(r).find("╚════") != std::string::npos) w.top_lost_ = 15 - r;
                const std::string clipped_top = utf8_top.substr(0, utf8_top.rfind("╗"));
                EXPECT_TRUE(s.wait_until([&](const harness::Session& session) {
                    return cells(session, 5, 20, 60) == clipped_top &&
                           cells(session, 14, 22, 58) == pad(press_key, 37);
                })) << s.describe();
                EXPECT_EQ(s.cursor_row(), 14);
                EXPECT_EQ(s.cursor_column(), 55);
                s.send("k");
            })
            .then([](FaultMatrix& w, harness::Session& s) {
                Sequences later = sequences_in(s.output(), w.mark_);
                EXPECT_LE(later.highest_row, 20);
                EXPECT_LE(later.widest_column, 60);
            }),
        // Larger at the key wait: what could not be shown is drawn at once.
        row("GrownAtTheKeyWait")
            .setup(size(10, 40))
            .at([bottom](FaultMatrix&, harness::Session& s) {
                s.resize(25, 80);
                EXPECT_TRUE(s.wait_until([&](const harness::Session& session) {
                    return cells(session, 15, 20, 61) == bottom;
                })) << s.describe();
                EXPECT_EQ(s.cursor_row(), 14);
                EXPECT_EQ(s.cursor_column(), 55);
                s.send("k");
            })
            .then([utf8_top, bottom](FaultMatrix&, harness::Session& s) {
                EXPECT_EQ(cells(s, 5, 20, 61), utf8_top) << s.describe();
                EXPECT_EQ(cells(s, 15, 20, 61), bottom);
                EXPECT_EQ(cells(s, 14, 22, 58), pad(press_key, 37));
            }),
        // Made small and large again while the tool runs, when the
        // launcher does not have the terminal and hears nothing of it: the
        // key wait shows the whole box again.
        row("ShrunkAndGrownWhileTheToolRuns")
            .setup(gated_tool)
            .before([](FaultMatrix& w, harness::Session& s) {
                ASSERT_GT(w.wait_for_stand_in(s), 0);
                s.resize(10, 40);
                s.pump();
                s.resize(25, 80);
                let_the_tool_build(w);
            })
            .loses_screen()
            .then([utf8_top, bottom](FaultMatrix& w, harness::Session& s) {
                window_after_installing(w, s);
                EXPECT_EQ(cells(s, 5, 20, 61), utf8_top) << s.describe();
                EXPECT_EQ(cells(s, 15, 20, 61), bottom);
            }),
        // Lines typed while the tool runs, which it reads: the terminal
        // echoes them from the cursor on the window's last row, over the
        // window, its right frame and, after the line end, the bottom
        // frame's start. The key wait shows the whole box again; what the
        // echo wrote beside the box stays, as nothing of the launcher's was
        // there.
        row("LinesTypedOverTheBoxWhileTheToolRuns")
            .setup([](FaultMatrix& w) {
                w.stand_in("deusf",
                           "echo $$ > \"$BALEMIRE_TEST_RECORD/pid\"\n"
                           "read -r first; read -r second\n"
                           "while [ ! -e \"$BALEMIRE_TEST_RECORD/go\" ]; do sleep 0.01; done\n"
                           "" WHOLE_WAD_PRINTF " > \"$4\"\n");
            })
            .before([](FaultMatrix& w, harness::Session& s) {
                ASSERT_GT(w.wait_for_stand_in(s), 0);
                s.send(std::string(45, 'x') + "\r" + std::string(22, 'y') + "\r");
                EXPECT_TRUE(s.wait_until([](const harness::Session& session) {
                    return cells(session, 14, 61, 62) == "xx" &&
                           cells(session, 15, 19, 22) == "yyyy";
                })) << "the echo over the frame\n" << s.describe();
                let_the_tool_build(w);
            })
            .foreign({14, 15})
            .then([bottom](FaultMatrix& w, harness::Session& s) {
                window_after_installing(w, s);
                EXPECT_EQ(cells(s, 14, 20, 21), "║ ") << s.describe();
                EXPECT_EQ(cells(s, 14, 59, 61), "  ║");
                EXPECT_EQ(cells(s, 15, 20, 61), bottom);
            }),
        // A terminal far away, whose answers to where its cursor is (and to
        // what it is) come after most of a second: they are taken, and
        // none of them is left for the shell that comes next.
        row("AnswersThatComeLate")
            .setup(answered_by_the_test_before_a_shell)
            .later_run()
            .before([](FaultMatrix&, harness::Session& s) {
                ASSERT_TRUE(s.wait_for_output("\x1b[6n")) << s.describe();
                const size_t asked = s.output().rfind("\x1b[6n");
                std::this_thread::sleep_for(800ms);
                s.pump();
                std::string answers;
                for (size_t at = asked; at < s.output().size(); ++at) {
                    if (s.output().compare(at, 4, "\x1b[6n") == 0)
                        answers += "\x1b[" + std::to_string(s.cursor_row()) + ";" +
                                   std::to_string(s.cursor_column()) + "R";
                    if (s.output().compare(at, 3, "\x1b[c") == 0)  // as xterm says it
                        answers += "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;30;31;32;33c";
                }
                s.send(answers);
            })
            .then([](FaultMatrix& w, harness::Session&) {
                EXPECT_EQ(read_file(w.record("left")), "") << "typed into the shell";
            }),
        // Keys typed just behind the shortest answers, arriving with them in
        // one piece: the answers are taken and the keys are the shell's.
        row("KeysRightBehindTheAnswers")
            .setup(answered_by_the_test_before_a_shell)
            .later_run()
            .before([](FaultMatrix&, harness::Session& s) {
                ASSERT_TRUE(s.wait_for_output("\x1b[6n\x1b[c")) << s.describe();
                s.send("\x1b[" + std::to_string(s.cursor_row()) + ";" +
                       std::to_string(s.cursor_column()) + "R\x1b[?6cls -l");
            })
            .then([](FaultMatrix& w, harness::Session&) {
                EXPECT_EQ(read_file(w.record("left")), "ls -l") << "the keys behind the answers";
            }),
        // Ctrl-Z at the key wait, then "fg", in a shell with job control:
        // the shell's line over the box's bottom frame is drawn over again,
        // and the wait goes on in key mode.
        row("CtrlZThenFgAtTheKeyWait")
            .setup([](FaultMatrix& w) { w.inherit({"--job", w.record("job")}); })
            .at([bottom](FaultMatrix& w, harness::Session& s) {
                s.send("\x1a");
                ASSERT_TRUE(s.wait_until([&w](const harness::Session&) {
                    return read_file(w.record("job")).find("stopped") != std::string::npos;
                })) << s.describe();
                ASSERT_TRUE(s.wait_for_text("Stopped")) << s.describe();
                const termios stopped = s.terminal_mode(), initial = s.initial_mode();
                EXPECT_EQ(stopped.c_lflag, initial.c_lflag) << "the shell has the user's mode";
                kill(s.child_pid(), SIGUSR1);  // fg
                EXPECT_TRUE(s.wait_until([&](const harness::Session& session) {
                    return cells(session, 15, 20, 61) == bottom && at_key_wait(session, true);
                })) << s.describe();
                window_after_installing(w, s);
                EXPECT_EQ(s.cursor_row(), 14);
                EXPECT_EQ(s.cursor_column(), 55);
                s.send("k");
            })
            .foreign({15, 16}),  // the shell's lines
        row("LocaleC")
            .setup([](FaultMatrix& w) { w.set_env("LC_ALL", "C"); })
            .then([frame_top](FaultMatrix& w, harness::Session& s) {
                frame_top("+====== The BALEMIRE for DOOM ][ ========+")(w, s);
                EXPECT_EQ(std::count_if(s.output().begin(), s.output().end(),
                                        [](char c) { return (c & 0x80) != 0; }),
                          0)
                    << "only ASCII";
            }),
        row("Utf8LocaleFromLang")
            .setup([](FaultMatrix& w) {
                w.unset_env("LC_ALL");
                w.set_env("LANG", "C.UTF-8");
            })
            .then(frame_top(utf8_top)),
        row("TrueColour")
            .setup([](FaultMatrix& w) { w.set_env("COLORTERM", "truecolor"); })
            .then([](FaultMatrix&, harness::Session& s) {
                EXPECT_EQ(s.cell(5, 20).fg_rgb, 0x55FFFFu) << s.describe();
                EXPECT_EQ(s.cell(5, 20).bg_rgb, 0x0000AAu);
                EXPECT_EQ(s.cell(5, 20).bg_index, -2) << "sent as 24-bit colour";
            }),
        row("ColortermUnset").then([](FaultMatrix&, harness::Session& s) {
            EXPECT_EQ(s.cell(5, 20).fg_index, 14) << s.describe();  // DOS 11, light cyan
            EXPECT_EQ(s.cell(5, 20).bg_index, 4);                   // DOS 1, blue
        }),
    };
}

INSTANTIATE_TEST_SUITE_P(Terminals, FaultMatrix, ::testing::ValuesIn(terminal_cases()), name_of);

// --- Locales -----------------------------------------------------------------

// The code set comes from the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty, whether or not the locale is installed; the process locale
// is never changed.
std::vector<Case> locale_cases() {
    const std::string utf8_top = "╔══════ The BALEMIRE for DOOM ][ ════════╗";
    const std::string ascii_top = "+====== The BALEMIRE for DOOM ][ ========+";
    auto frame_top = [](std::string expected) -> Hook {
        return [expected](FaultMatrix&, harness::Session& s) {
            EXPECT_EQ(cells(s, 5, 20, 61), expected) << s.describe();
        };
    };
    auto locale = [](std::vector<std::pair<std::string, std::string>> variables) {
        return [variables](FaultMatrix& w) {
            for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) w.unset_env(name);
            for (const auto& variable : variables) w.set_env(variable.first, variable.second);
        };
    };
    return {
        row("LcCtypeUtf8UnderLangC")
            .setup(locale({{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}))
            .then(frame_top(utf8_top)),
        row("EmptyLcAllIsPassedOver")
            .setup(locale({{"LC_ALL", ""}, {"LANG", "en_US.utf8"}}))
            .then(frame_top(utf8_top)),
        row("LcAllCOverLangUtf8")
            .setup(locale({{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}))
            .then(frame_top(ascii_top)),
        row("CodeSetBeforeAModifier")
            .setup(locale({{"LC_ALL", "de_DE.UTF-8@euro"}}))
            .then(frame_top(utf8_top)),
        row("NoCodeSetInTheName").setup(locale({{"LANG", "en_US"}})).then(frame_top(ascii_top)),
        // In Turkish 'I' and 'i' are not one letter; names still match in
        // ASCII, and the launcher never loads the locale.
        row("TurkishLocaleAndLowerCaseNames")
            .setup([locale](FaultMatrix& w) {
                const std::string made = w.root_ + "/locale";
                mkdir(made.c_str(), 0755);
                const std::string command = "localedef -i tr_TR -f UTF-8 '" + made +
                                            "/tr_TR.UTF-8' >/dev/null 2>&1";
                if (std::system(command.c_str()) != 0) {
                    w.skip_ = "localedef cannot make tr_TR.UTF-8 here (no locales package?)";
                    return;
                }
                locale({{"LC_ALL", "tr_TR.UTF-8"}, {"LOCPATH", made}})(w);
                for (const std::string& name : required)
                    rename(w.game_file(name).c_str(), w.game_file(lower(name)).c_str());
            })
            .at([](FaultMatrix& w, harness::Session& s) {
                const std::string maps =
                    read_file("/proc/" + std::to_string(s.child_pid()) + "/maps");
                EXPECT_NE(maps, "");
                EXPECT_EQ(maps.find(w.root_ + "/locale"), std::string::npos)
                    << "the launcher loaded the locale";
                s.send("k");
            })
            .then(frame_top(utf8_top)),
    };
}

INSTANTIATE_TEST_SUITE_P(Locales, FaultMatrix, ::testing::ValuesIn(locale_cases()), name_of);

// --- Files -----------------------------------------------------------------

std::string camel(const std::string& name) {
    std::string text;
    bool upper = true;
    for (char c : name) {
        if (c == '.') {
            upper = true;
            continue;
        }
        text += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    return text;
}

// The game directory's entries in the order the file system lists them.
std::vector<std::string> directory_order(const FaultMatrix& w) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(w.game_.c_str())) {
        while (dirent* entry = readdir(directory)) names.push_back(entry->d_name);
        closedir(directory);
    }
    return names;
}

bool comes_before_any(const FaultMatrix& w, const std::vector<std::string>& early,
                      const std::string& late) {
    const std::vector<std::string> order = directory_order(w);
    const auto late_at = std::find(order.begin(), order.end(), late);
    for (const std::string& name : early)
        if (std::find(order.begin(), late_at, name) != late_at) return true;
    return false;
}

const std::vector<std::string> lower_case_variants = {"balem_fx.wad", "Balem_fx.wad",
                                                      "balem_FX.WAD", "Balem_Fx.Wad",
                                                      "bALEM_fX.wAD"};

// Makes each of DANGLING a link that leads nowhere, placed so that one of
// them comes before REAL in directory order when REAL is made later: file
// systems such as ext4 list entries by a hash of the name, so a trial file
// shows where REAL will come. False when none comes first.
bool dangling_before(FaultMatrix& w, const std::string& real,
                     const std::vector<std::string>& dangling) {
    for (const std::string& name : dangling) symlink("nowhere", w.game_file(name).c_str());
    w.file(real, "trial");
    const bool before = comes_before_any(w, dangling, real);
    unlink(w.game_file(real).c_str());
    return before;
}

std::vector<Case> file_cases() {
    std::vector<Case> table;
    for (const std::string& name : required) {
        const std::string label = camel(name);
        table.push_back(row(label + "Missing")
                            .setup([name](FaultMatrix& w) { unlink(w.game_file(name).c_str()); })
                            .cant_find(name));
        table.push_back(row(label + "InAnotherCase").setup([name](FaultMatrix& w) {
            rename(w.game_file(name).c_str(), w.game_file(lower(name)).c_str());
        }));
        table.push_back(row(label + "AsADirectory").setup([name](FaultMatrix& w) {
            unlink(w.game_file(name).c_str());
            mkdir(w.game_file(name).c_str(), 0755);
            w.file(name + "/inside", "the user's own\n");
        }));
        table.push_back(row(label + "AsADanglingLink")
                            .setup([name](FaultMatrix& w) {
                                unlink(w.game_file(name).c_str());
                                symlink("nowhere", w.game_file(name).c_str());
                            })
                            .cant_find(name));
        // A loop leads nowhere, as a dangling link does: it is not there.
        table.push_back(row(label + "AsALinkToItself")
                            .setup([name](FaultMatrix& w) {
                                unlink(w.game_file(name).c_str());
                                symlink(name.c_str(), w.game_file(name).c_str());
                            })
                            .cant_find(name));
        table.push_back(row(label + "AsALinkToAFile").setup([name](FaultMatrix& w) {
            unlink(w.game_file(name).c_str());
            std::ofstream(w.record(name)) << "elsewhere\n";
            symlink(w.record(name).c_str(), w.game_file(name).c_str());
        }));
        // Only existence counts: a file nobody may read, in a directory
        // nobody may list, is there. The directory cannot be written by
        // nobody either, which stops the installation before anything runs.
        table.push_back(row(label + "UnreadableForNobody")
                            .as_root()
                            .setup([name](FaultMatrix& w) {
                                chmod(w.game_.c_str(), 0711);
                                chmod(w.game_file(name).c_str(), 0);
                                w.options_.program = "/usr/bin/setpriv";
                                w.options_.args = {"--reuid=nobody", "--regid=nogroup",
                                                   "--clear-groups", w.launcher_for_nobody()};
                            })
                            .problem("   !! DOS error 13: this directory ",
                                     "      cannot be written !!"));
    }
    table.push_back(
        row("AmongAHundredThousandOtherEntries")
            .setup([](FaultMatrix& w) {
                char name[32];
                for (int i = 0; i < 100000; ++i) {
                    std::snprintf(name, sizeof name, "/entry-%06d", i);
                    int fd = open((w.game_ + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    ASSERT_GE(fd, 0);
                    close(fd);
                }
                // In lower case, so that every look goes through the whole directory.
                for (const std::string& required_name : required)
                    rename(w.game_file(required_name).c_str(),
                           w.game_file(lower(required_name)).c_str());
            })
            .within(120s));
    table.push_back(row("DirectoryRemovedByTheTool")
                        .setup([](FaultMatrix& w) {
                            w.stand_in("deusf", "rm -rf \"$BALEMIRE_TEST_GAME\"\n");
                        })
                        .built_nothing()
                        .takes_files()
                        .then([](FaultMatrix& w, harness::Session&) {
                            EXPECT_FALSE(exists(w.game_));
                        }));
    table.push_back(row("DirectoryRemovedAtTheKeyWait")
                        .at([](FaultMatrix& w, harness::Session& s) {
                            ASSERT_EQ(harness::remove_all_below(w.game_), "");
                            s.send("k");
                        })
                        .cant_find("DOOM2.EXE")
                        .waits_for_the_key()
                        .takes_files());
    table.push_back(row("DirectoryRemovedByAFailingTool")
                        .setup([](FaultMatrix& w) {
                            w.stand_in("deusf", "rm -rf \"$BALEMIRE_TEST_GAME\"\nexit 3\n");
                        })
                        .tool_fails(3)
                        .takes_files());
    table.push_back(row("NullFileInTheWay")
                        .setup([](FaultMatrix& w) { w.file("NULL", "the user's NULL\n"); })
                        .then([](FaultMatrix& w, harness::Session&) {
                            EXPECT_EQ(read_file(w.game_file("NULL")),
                                      "tool args: -sprite -add bsprites.wad BALEM_fx.wad\n");
                        }));
    // One rule for what a name means: the exact name first, and an entry
    // that resolves before one that does not (a dangling link, a loop), for
    // the check, the removal after a failure and the tool alike.
    table.push_back(row("DanglingLinkOfTheExactNameAndAFailingTool")
                        .setup([](FaultMatrix& w) {
                            symlink("nowhere", w.game_file("BALEM_FX.WAD").c_str());
                            w.stand_in("deusf", "printf 'PWAD, half of it' > \"$4\"\nexit 3\n");
                        })
                        .tool_fails(3));  // and the half-built BALEM_fx.wad is gone
    table.push_back(row("DanglingLinkInLowerCaseBeforeAGoodBuild")
                        .setup([](FaultMatrix& w) {
                            if (!dangling_before(w, "BALEM_fx.wad", lower_case_variants))
                                w.skip_ = "no dangling link comes first in this file system's order";
                        })
                        .then([](FaultMatrix& w, harness::Session&) {
                            EXPECT_TRUE(comes_before_any(w, lower_case_variants, "BALEM_fx.wad"))
                                << "the order this row needs did not hold";
                        }));
    table.push_back(row("LinkLoopOfTheExactNameBeforeAGoodBuild").setup([](FaultMatrix& w) {
        symlink("BALEM_FX.WAD", w.game_file("BALEM_FX.WAD").c_str());
    }));
    // The shell's "> NULL" would follow a link, even out of the game
    // directory (an add-on archive unpacked with its links), or block on a
    // FIFO: such a NULL stops the installation before the tool runs.
    const std::string settings = "the user's settings\n";
    auto outside_unchanged = [settings](FaultMatrix& w, harness::Session&) {
        EXPECT_EQ(read_file(w.record("dot-bashrc")), settings);
    };
    auto link_to_outside = [settings](const std::string& name) {
        return [settings, name](FaultMatrix& w) {
            std::ofstream(w.record("dot-bashrc")) << settings;
            symlink(w.record("dot-bashrc").c_str(), w.game_file(name).c_str());
        };
    };
    table.push_back(row("NullIsALinkToAFileOutside")
                        .setup(link_to_outside("NULL"))
                        .tool_output_not_plain()
                        .then(outside_unchanged));
    table.push_back(row("NullInLowerCaseIsALinkToAFileOutside")
                        .setup(link_to_outside("null"))
                        .tool_output_not_plain()
                        .then(outside_unchanged));
    table.push_back(row("NullIsAHardLinkToAFileOutside")
                        .setup([settings](FaultMatrix& w) {
                            std::ofstream(w.record("dot-bashrc")) << settings;
                            link(w.record("dot-bashrc").c_str(), w.game_file("NULL").c_str());
                        })
                        .tool_output_not_plain()
                        .then(both(outside_unchanged, [](FaultMatrix& w, harness::Session&) {
                            struct stat status;
                            ASSERT_EQ(lstat(w.game_file("NULL").c_str(), &status), 0);
                            EXPECT_EQ(status.st_nlink, 2u);
                        })));
    table.push_back(row("NullIsADanglingLinkOutOfTheDirectory")
                        .setup([](FaultMatrix& w) {
                            symlink(w.record("made-outside").c_str(), w.game_file("NULL").c_str());
                        })
                        .tool_output_not_plain()
                        .then([](FaultMatrix& w, harness::Session&) {
                            EXPECT_FALSE(exists(w.record("made-outside")));
                        }));
    table.push_back(row("NullIsALinkToItself")
                        .setup([](FaultMatrix& w) {
                            symlink("NULL", w.game_file("NULL").c_str());
                        })
                        .tool_output_not_plain());
    table.push_back(row("NullIsAFifo")
                        .setup([](FaultMatrix& w) { mkfifo(w.game_file("NULL").c_str(), 0644); })
                        .tool_output_not_plain());
    table.push_back(row("NullDirectoryInTheWay")
                        .setup([](FaultMatrix& w) {
                            mkdir(w.game_file("NULL").c_str(), 0755);
                            w.file("NULL/inside", "the user's own\n");
                        })
                        .tool_output_not_plain());
    return table;
}

INSTANTIATE_TEST_SUITE_P(Files, FaultMatrix, ::testing::ValuesIn(file_cases()), name_of);

// --- Environment -----------------------------------------------------------

std::vector<Case> environment_cases() {
    const std::string talk =
        "yes 'the program talks and talks, line after line, to the terminal' | head -c 2000000";
    const std::string record = "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n";
    const std::string build = "" WHOLE_WAD_PRINTF " > \"$4\"\n";
    return {
        row("PathUnset")
            .setup([](FaultMatrix& w) {
                w.unset_env("PATH");
                // The shell's own default search path must not hold a real tool.
                for (const char* dir : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                        "/usr/bin", "/sbin", "/bin"})
                    if (access((std::string(dir) + "/deusf").c_str(), X_OK) == 0)
                        w.skip_ = std::string("a deusf is installed in ") + dir;
            })
            .tool_fails(127)
            .then(null_has("deusf: not found")),
        row("PathEmpty")
            .setup([](FaultMatrix& w) { w.set_env("PATH", ""); })
            .tool_fails(127)
            .then(null_has("deusf: not found")),
        row("ToolNotThere")
            .setup([](FaultMatrix& w) { unlink((w.bin_ + "/deusf").c_str()); })
            .tool_fails(127)
            .then(null_has("deusf: not found")),
        // POSIX says 126; Debian's dash says 127 for a file it found on PATH.
        row("ToolNotExecutable")
            .setup([](FaultMatrix& w) {
                chmod((w.bin_ + "/deusf").c_str(), 0644);
                const std::string command = "cd '" + w.game_ + "' && PATH='" + w.bin_ +
                                            ":/usr/bin:/bin' /bin/sh -c deusf 2>/dev/null";
                const int status = std::system(command.c_str());
                w.shell_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            })
            .tool_fails_as_the_shell_says()
            .then(null_has("deusf: Permission denied")),
        row("GameNotThere")
            .setup([](FaultMatrix& w) { unlink((w.bin_ + "/DOOM2").c_str()); })
            .no_game()
            .foreign({21})
            .then(output_has("DOOM2: not found")),
        row("GameNotExecutable")
            .setup([](FaultMatrix& w) { chmod((w.bin_ + "/DOOM2").c_str(), 0644); })
            .no_game()
            .foreign({21}),
        // On both streams, into NULL: the screen stays as it is.
        row("ToolPrintsMegabytes")
            .setup([talk, build](FaultMatrix& w) {
                w.stand_in("deusf", talk + "\n" + talk + " >&2\n" + build);
            })
            .then(both(window_after_installing, [](FaultMatrix& w, harness::Session&) {
                struct stat null_file;
                ASSERT_EQ(stat(w.game_file("NULL").c_str(), &null_file), 0);
                EXPECT_EQ(null_file.st_size, 4000000);
            })),
        row("GamePrintsMegabytes")
            .setup([talk, record](FaultMatrix& w) { w.stand_in("DOOM2", record + talk + "\n"); })
            .loses_screen(),
        row("ToolLeavesTheTerminalRaw")
            .setup([build](FaultMatrix& w) { w.stand_in("deusf", "stty raw -echo\n" + build); })
            .then(window_after_installing),
        row("FailingToolLeavesTheTerminalRaw")
            .setup([](FaultMatrix& w) { w.stand_in("deusf", "stty raw -echo\nexit 5\n"); })
            .tool_fails(5),
        row("GameLeavesTheTerminalRaw")
            .setup([record](FaultMatrix& w) { w.stand_in("DOOM2", record + "stty raw -echo\n"); }),
        // What the game leaves running in its group ends with it.
        row("GameLeavesAProcessBehind")
            .setup([record](FaultMatrix& w) {
                w.stand_in("DOOM2", "sleep 60 &\necho $! > \"$BALEMIRE_TEST_RECORD/left\"\n" +
                                        record);
            })
            .then([](FaultMatrix& w, harness::Session&) {
                const pid_t left = std::atoi(read_file(w.record("left")).c_str());
                ASSERT_GT(left, 0);
                EXPECT_NE(kill(left, 0), 0) << left << " outlived the launcher";
            }),
        row("ToolLeavesOddColours")
            .setup([build](FaultMatrix& w) {
                w.stand_in("deusf", "printf '\\033[1;31;5m' > /dev/tty\n" + build);
            })
            .then(both(window_after_installing, [](FaultMatrix&, harness::Session& s) {
                for (int r = 6; r <= 14; ++r)
                    for (int column = 22; column <= 58; ++column) {
                        harness::Cell cell = s.cell(r, column);
                        EXPECT_TRUE(cell.fg_index == 7 && cell.bg_index == 4 && !cell.bold &&
                                    !cell.blink)
                            << "row " << r << ", column " << column;
                    }
            })),
        // Each outside program starts in the user's colours.
        row("OutsideProgramsStartInTheUsersColours")
            .setup([record, build](FaultMatrix& w) {
                w.stand_in("deusf", "printf TOOL > /dev/tty\n" + build);
                w.stand_in("DOOM2", record + "printf GAME\n");
            })
            .foreign({21})
            .then([](FaultMatrix&, harness::Session& s) {
                for (const char* marker : {"TOOL", "GAME"}) {
                    const size_t at = s.output().find(marker);
                    ASSERT_NE(at, std::string::npos) << marker;
                    EXPECT_EQ(sequences_in(s.output().substr(0, at)).last_sgr, "\x1b[0m") << marker;
                }
                EXPECT_EQ(cells(s, 21, 1, 4), "GAME") << s.describe();
            }),
        // The colours come back as the game ends, before the launcher asks
        // the terminal where its cursor is and waits for the answer.
        row("GameLeavesOddColours")
            .setup([record](FaultMatrix& w) {
                w.stand_in("DOOM2", record + "printf '\\033[1;31;5m'\n");
            })
            .then([](FaultMatrix&, harness::Session& s) {
                const size_t asked = s.output().rfind("\x1b[6n");
                ASSERT_NE(asked, std::string::npos) << s.describe();
                EXPECT_EQ(sequences_in(s.output().substr(0, asked)).last_sgr, "\x1b[0m")
                    << s.describe();
            }),
    };
}

INSTANTIATE_TEST_SUITE_P(Environment, FaultMatrix, ::testing::ValuesIn(environment_cases()),
                         name_of);

// --- Inherited state and limits ----------------------------------------------

void stdin_flags_given_back(FaultMatrix& w, harness::Session&) {
    EXPECT_EQ(read_file(w.record("stdin-flags")), "nonblocking\n")
        << "the flags of standard input's open file, which the parent shares";
}

std::vector<Case> inherited_cases() {
    auto nonblocking_parent = [](FaultMatrix& w) {
        w.inherit({"--nonblocking-stdin", "--report", w.record("stdin-flags")});
    };
    return {
        // The system would reap the tool itself: its status would be lost.
        row("ParentLeftSigchldIgnored").setup([](FaultMatrix& w) {
            w.inherit({"--ignore-sigchld"});
        }),
        // The key wait still waits, and the flags come back after it.
        row("ParentLeftStdinNonBlocking")
            .setup(nonblocking_parent)
            .then(stdin_flags_given_back),
        row("ParentLeftStdinNonBlockingAndSigtermAtTheKeyWait")
            .setup(nonblocking_parent)
            .at([](FaultMatrix&, harness::Session& s) { s.signal(SIGTERM); })
            .ends_by(SIGTERM)
            .then(stdin_flags_given_back),
        row("ToolLeavesStdinNonBlocking").setup([](FaultMatrix& w) {
            w.stand_in("deusf", std::string(INHERIT_BINARY) +
                                    " --nonblocking-stdin\n" WHOLE_WAD_PRINTF " > \"$4\"\n");
        }),
        // Room for one descriptor beside the standard streams: it goes to
        // the screen's terminal, so that what stops the installation is
        // told there.
        row("OneDescriptorBesideTheStandardStreams")
            .setup([](FaultMatrix& w) {
                w.options_.args = {"-c", "ulimit -n 4 && exec \"$0\"", w.launcher_};
                w.options_.program = "/bin/sh";
            })
            .problem("   !! DOS error 24: the file NULL ", "      cannot be written !!"),
        // No process may be started (RLIMIT_NPROC; not enforced for root, so
        // the launcher runs as nobody): nothing ran, and the panel says so.
        row("NoProcessesLeftForTheTool")
            .as_root()
            .setup([](FaultMatrix& w) {
                chmod(w.game_.c_str(), 0777);
                w.options_.program = "/usr/bin/setpriv";
                w.options_.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   "/bin/bash",      "-c",
                                   "ulimit -u 0 && exec \"$0\"", w.launcher_for_nobody()};
            })
            .problem("   !! DOS error 11 while starting ", "      the command interpreter !!"),
    };
}

INSTANTIATE_TEST_SUITE_P(Inherited, FaultMatrix, ::testing::ValuesIn(inherited_cases()), name_of);

// --- Disk ------------------------------------------------------------------

Hook free_count(long long bytes) {
    return output_has("Current drive has " + std::to_string(bytes) + " free.");
}

std::vector<Case> disk_cases() {
    return {
        // 4,392 KiB is 4,497,408 bytes; 4,396 KiB is 4,501,504 bytes.
        row("JustBelowTheSpaceNeeded")
            .on_tmpfs(4392)
            .problem("    !! FREE DISK SPACE < 4.5 MEG !!", "")
            .then(both(free_count(4392 * 1024LL), [](FaultMatrix& w, harness::Session& s) {
                EXPECT_EQ(cells(s, 12, 22, 58), pad("Current drive has 4497408 free.", 37))
                    << s.describe();
                EXPECT_FALSE(exists(w.game_file("NULL"))) << "nothing was run";
            })),
        row("JustAboveTheSpaceNeeded").on_tmpfs(4396).then(free_count(4396 * 1024LL)),
        // The tool fills the disk and fails; its half-built file goes.
        row("DiskFillsUpWhileTheToolWrites")
            .on_tmpfs(8192)
            .setup([](FaultMatrix& w) {
                w.stand_in("deusf", "dd if=/dev/zero of=\"$4\" bs=64k 2>/dev/null\n");
            })
            .tool_fails(1)
            .then([](FaultMatrix& w, harness::Session&) {
                struct statvfs info;
                ASSERT_EQ(statvfs(w.game_.c_str(), &info), 0);
                EXPECT_GT(static_cast<long long>(info.f_bavail) * info.f_frsize, 8000000LL)
                    << "the space is free again";
            }),
    };
}

INSTANTIATE_TEST_SUITE_P(Disk, FaultMatrix, ::testing::ValuesIn(disk_cases()), name_of);

// --- The real sprite adapter ------------------------------------------------
//
// These rows run the built deusf adapter (over a stand-in DeuTex that writes
// a whole WAD) instead of the stand-in tool, with whole WADs for the IWAD and
// the add-on's sprites.

void use_real_adapter(FaultMatrix& w) {
    for (const char* name : {"DOOM2.WAD", "BSPRITES.WAD"}) w.file(name, expected::whole_wad());
    w.stand_in("deutex", "for last; do :; done\n" WHOLE_WAD_PRINTF " > \"$last\"\n");
    const std::string adapter = w.bin_ + "/deusf";
    std::filesystem::remove(adapter);
    std::filesystem::create_symlink(BALEMIRE_ADAPTER_DEUSF, adapter);
}

// A private directory of the adapter's in the game directory, held locked by
// the test (a live build) or not (what a SIGKILL left).
int held_private_directory = -1;

std::vector<Case> real_adapter_cases() {
    return {
        // A FIFO never makes the install wait: the adapter refuses it, and
        // says why in NULL, with its standard output; the box stays whole.
        row("AFifoAsTheAddonsSprites")
            .setup([](FaultMatrix& w) {
                use_real_adapter(w);
                std::filesystem::remove(w.game_file("BSPRITES.WAD"));
                ASSERT_EQ(mkfifo(w.game_file("BSPRITES.WAD").c_str(), 0644), 0);
            })
            .tool_fails(2)
            .within(20s)
            .then([](FaultMatrix& w, harness::Session& s) {
                EXPECT_NE(read_file(w.game_file("NULL")).find("deusf:"), std::string::npos)
                    << read_file(w.game_file("NULL"));
                EXPECT_EQ(s.output().find("deusf:"), std::string::npos) << s.describe();
            }),
        // A game directory whose name holds control sequences (wipe the
        // screen, set the title, ask for the cursor's place, a line end)
        // and a FIFO as the add-on's sprites: the adapter's message names
        // the directory in NULL with the sequences' escapes, and the
        // terminal gets none of them to obey.
        row("AGameDirectoryNamedWithControlSequences")
            .setup([](FaultMatrix& w) {
                use_real_adapter(w);
                const std::string hostile =
                    w.root_ + "/game\x1b[2J\x1b[H\x1b]2;PWNED-TITLE\a\x1b[6n\nline2";
                ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
                for (const std::string& name : required)
                    std::ofstream(hostile + "/" + name, std::ios::binary) << expected::whole_wad();
                std::filesystem::remove(hostile + "/BSPRITES.WAD");
                ASSERT_EQ(mkfifo((hostile + "/BSPRITES.WAD").c_str(), 0644), 0);
                w.options_.directory = hostile;
            })
            .tool_fails(2)
            .within(20s)
            .then([](FaultMatrix& w, harness::Session& s) {
                const std::string& written = s.output();
                for (const char* sequence : {"\x1b]", "\x1b[6n", "\x1b[2J", "\a", "PWNED-TITLE\nline2"})
                    EXPECT_EQ(written.find(sequence), std::string::npos)
                        << "the terminal got the name's own sequence\n" << s.describe();
                const std::string said = read_file(w.options_.directory + "/NULL");
                EXPECT_NE(said.find("game\\e[2J\\e[H\\e]2;PWNED-TITLE\\x07\\e[6n\\nline2/"),
                          std::string::npos)
                    << said;
            }),
        // The leftovers of a killed adapter go when the launcher next runs a
        // command; a live one's stays.
        // A deusf killed outright mid-build: the DeuTex it started, which
        // goes on writing, ends with the command, before the launcher does,
        // and the private directory it wrote into goes.
        row("AdapterKilledOutrightWhileDeutexWrites")
            .setup([](FaultMatrix& w) {
                use_real_adapter(w);
                w.stand_in("deutex", "for last; do :; done\n"
                                     "echo $$ > \"$BALEMIRE_TEST_RECORD/pid.new\"\n"
                                     "mv \"$BALEMIRE_TEST_RECORD/pid.new\" \"$BALEMIRE_TEST_RECORD/pid\"\n"
                                     "while :; do printf PWAD >> \"$last\"; sleep 0.01; done\n");
            })
            .before([](FaultMatrix& w, harness::Session& s) {
                const pid_t deutex = w.wait_for_stand_in(s);
                ASSERT_GT(deutex, 0);
                std::ofstream(w.record("group")) << getpgid(deutex) << "\n";
                kill(parent_of(deutex), SIGKILL);
            })
            .tool_fails(137)
            .then([](FaultMatrix& w, harness::Session&) {
                const pid_t deutex = std::atoi(read_file(w.record("pid")).c_str());
                EXPECT_NE(kill(deutex, 0), 0) << "DeuTex outlived the launcher";
                const pid_t group = std::atoi(read_file(w.record("group")).c_str());
                ASSERT_GT(group, 0);
                EXPECT_EQ(states_of_group(group), "") << "the command's group is left";
            }),
        row("LeftoversOfAKilledAdapterGoLiveOnesStay")
            .setup([](FaultMatrix& w) {
                for (const char* name : {".deusf-999999.aB3xYz", ".DOOM2-1.Qw12er", ".deusf-1.Lk4dNs"})
                    ASSERT_EQ(mkdir(w.game_file(name).c_str(), 0700), 0);
                w.file(".deusf-999999.aB3xYz/BALEM_fx.wad", "half of it");
                held_private_directory =
                    open(w.game_file(".deusf-1.Lk4dNs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_EQ(flock(held_private_directory, LOCK_EX), 0);
            })
            .takes_files()
            .then([](FaultMatrix& w, harness::Session&) {
                EXPECT_TRUE(exists(w.game_file("BALEM_fx.wad")));
                EXPECT_FALSE(exists(w.game_file(".deusf-999999.aB3xYz")));
                EXPECT_FALSE(exists(w.game_file(".DOOM2-1.Qw12er")));
                EXPECT_TRUE(exists(w.game_file(".deusf-1.Lk4dNs"))) << "a live build's directory";
                close(held_private_directory);
            }),
        // A power cut right after the install (ext4 on a loop device, shut
        // down as xfstests' godown does: the journal flushed, file data not
        // written back), then the disk mounted again: BALEM_fx.wad is whole.
        row("APowerCutRightAfterTheInstall")
            .as_root()
            .setup([](FaultMatrix& w) {
                const std::string image = w.record("game.img");
                const std::string make = "truncate -s 32M '" + image + "' && mkfs.ext4 -q -F '" +
                                         image + "' >/dev/null 2>&1";
                const std::string mount_it = "mount -o loop '" + image + "' '" + w.game_ + "' 2>/dev/null";
                const std::string own_mounts = harness::enter_private_mount_namespace();
                if (!own_mounts.empty()) {
                    w.skip_ = "no mount namespace of its own (" + own_mounts +
                              "): the power cut is not tested";
                    return;
                }
                if (std::system(make.c_str()) != 0 || std::system(mount_it.c_str()) != 0) {
                    w.skip_ = "no loop device or no mkfs.ext4 here: the power cut is not tested";
                    return;
                }
                w.mounted_ = true;
                for (const std::string& name : required) w.file(name, "contents of " + name + "\n");
                use_real_adapter(w);
                sync();
            })
            .at([](FaultMatrix& w, harness::Session& s) {
                const int directory = open(w.game_.c_str(), O_RDONLY | O_DIRECTORY);
                unsigned flag = 1;  // EXT4_GOING_FLAGS_LOGFLUSH
                EXPECT_EQ(ioctl(directory, 0x8004587d /* EXT4_IOC_SHUTDOWN */, &flag), 0)
                    << std::strerror(errno);
                close(directory);
                s.send("k");
            })
            .takes_files()
            .then([](FaultMatrix& w, harness::Session&) {
                ASSERT_EQ(umount2(w.game_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
                w.mounted_ = false;
                const std::string mount_it =
                    "mount -o loop '" + w.record("game.img") + "' '" + w.game_ + "'";
                ASSERT_EQ(std::system(mount_it.c_str()), 0);
                w.mounted_ = true;
                EXPECT_EQ(read_file(w.game_file("BALEM_fx.wad")), expected::whole_wad())
                    << "what the next run would play";
            }),
    };
}

INSTANTIATE_TEST_SUITE_P(RealAdapter, FaultMatrix, ::testing::ValuesIn(real_adapter_cases()),
                         name_of);

// A broken BALEM_FX.WAD beside a file of another case: the launcher means
// BALEM_FX.WAD (the exact name first), and the adapter, given BALEM_fx.wad,
// replaces that one file, whichever comes first in the directory; the other
// is the user's and stays as it is.
std::vector<Case> case_variant_cases() {
    std::vector<Case> table;
    for (const char* other : {"balem_fx.wad", "BALEM_fx.wad"}) {
        for (bool other_first : {true, false}) {
            const std::string name = std::string(other[0] == 'b' ? "Lower" : "AsTheToolSpellsIt") +
                                     (other_first ? "BeforeTheBrokenOne" : "AfterTheBrokenOne");
            table.push_back(row(name)
                                .setup([other, other_first](FaultMatrix& w) {
                                    use_real_adapter(w);
                                    const std::string broken("PWAD\5\0\0\0\xff\0\0\0", 12);
                                    if (other_first) w.file(other, "the user's other file\n");
                                    w.file("BALEM_FX.WAD", broken);
                                    if (!other_first) w.file(other, "the user's other file\n");
                                })
                                .takes_files()
                                .then([other](FaultMatrix& w, harness::Session&) {
                                    EXPECT_EQ(read_file(w.game_file("BALEM_FX.WAD")),
                                              expected::whole_wad());
                                    EXPECT_EQ(read_file(w.game_file(other)), "the user's other file\n");
                                    std::vector<std::string> variants;
                                    for (const auto& item : std::filesystem::directory_iterator(w.game_))
                                        if (lower(item.path().filename().string()) == "balem_fx.wad")
                                            variants.push_back(item.path().filename().string());
                                    EXPECT_EQ(variants.size(), 2u) << "one file of that name was added";
                                }));
        }
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(CaseVariants, FaultMatrix, ::testing::ValuesIn(case_variant_cases()),
                         name_of);


// --- Other users and the system ----------------------------------------------

std::vector<Case> others_cases() {
    std::vector<Case> table;
    // The lock that launchers once took, on the directory itself, held by
    // a user who may only read it: it holds nobody up.
    table.push_back(row("AnotherUsersFlockOnTheDirectoryAtALaterRun")
                        .as_root()
                        .setup([](FaultMatrix& w) {
                            w.file("BALEM_fx.wad", expected::whole_wad());
                            w.stand_in("deusf", "exit 9\n");
                            w.hold_the_directory_as_nobody();
                        })
                        .later_run()
                        .within(10s));
    table.push_back(row("AnotherUsersFlockOnTheDirectoryAtAFirstRun")
                        .as_root()
                        .setup([](FaultMatrix& w) { w.hold_the_directory_as_nobody(); })
                        .within(10s)
                        .then(window_after_installing));
    // Read-only for everybody, root too: the panel, and nothing written.
    table.push_back(row("ReadOnlyBindMount")
                        .as_root()
                        .setup([](FaultMatrix& w) {
                            if (!w.mount_here(w.game_.c_str(), w.game_, MS_BIND) ||
                                !w.mount_here(nullptr, w.game_,
                                              MS_BIND | MS_REMOUNT | MS_RDONLY))
                                w.skip_ = "this machine cannot make a read-only bind mount";
                        })
                        .problem("   !! DOS error 30: this directory ",
                                 "      cannot be written !!")
                        .then([](FaultMatrix& w, harness::Session&) {
                            EXPECT_FALSE(exists(w.game_file("NULL"))) << "nothing was run";
                        }));
    // A half-built file that a mount over it keeps from being removed: the
    // panel names it, so that the user removes it.
    table.push_back(row("HalfBuiltFileThatCannotBeRemoved")
                        .as_root()
                        .setup([](FaultMatrix& w) {
                            w.stand_in("deusf", "printf 'PWAD, half of it' > \"$4\"\n"
                                                "mount --bind \"$4\" \"$4\" || exit 9\n");
                        })
                        .problem("   !! DOS error 16: please remove ",
                                 "      the broken BALEM_FX.WAD !!")
                        .takes_files()
                        .then([](FaultMatrix& w, harness::Session&) {
                            const std::string built = w.game_file("BALEM_fx.wad");
                            EXPECT_EQ(read_file(built), "PWAD, half of it");
                            umount2(built.c_str(), MNT_DETACH);
                            EXPECT_EQ(exists(w.game_file(".balemire-installing")), false);
                        }));
    return table;
}

INSTANTIATE_TEST_SUITE_P(Others, FaultMatrix, ::testing::ValuesIn(others_cases()), name_of);

// --- The installation lock ---------------------------------------------------

// Once the launcher says that it waits at the lock, a whole BALEM_fx.wad
// appears, put in place whole as a tool's build is.
void whole_file_once_waiting(FaultMatrix& w, harness::Session& s) {
    EXPECT_TRUE(s.wait_for_text("Waiting for another installation..")) << s.describe();
    const std::string aside = w.record("BALEM_fx.wad.new");
    std::ofstream(aside, std::ios::binary) << expected::whole_wad();
    EXPECT_EQ(rename(aside.c_str(), w.game_file("BALEM_fx.wad").c_str()), 0);
}

// A lock file of root's (mode 0600) that a killed launcher left.
void left_by_roots_launcher(FaultMatrix& w) {
    w.file(".balemire-installing", "");
    chmod(w.game_file(".balemire-installing").c_str(), 0600);
}

// Every run ends: what no launcher made at the lock's name is refused with
// a panel that names it, another user's file that stays is named after a
// while, and a whole BALEM_fx.wad that appears while the launcher waits is
// played at once. (A run that plays so takes no key: it counts as a later
// run.)
std::vector<Case> lock_cases() {
    std::vector<Case> table;
    const std::pair<const char*, const char*> not_files[] = {
        {"Link", "ln -s BALEMIRE.WAD"},   {"DanglingLink", "ln -s nowhere"},
        {"Fifo", "mkfifo"},               {"Directory", "mkdir"},
        {"Device", "mknod -m 0666 %s c 1 3"}};
    for (const auto& not_file : not_files) {
        const std::string make = not_file.second;
        Case c = row(std::string("LockNameIsA") + not_file.first)
                     .setup([make](FaultMatrix& w) {
                         std::string command = make;
                         const std::string name = "'" + w.game_file(".balemire-installing") + "'";
                         const size_t at = command.find("%s");
                         if (at == std::string::npos)
                             command += " " + name;
                         else
                             command.replace(at, 2, name);
                         ASSERT_EQ(std::system(command.c_str()), 0) << command;
                     })
                     .problem("   !! .balemire-installing is a link ",
                              "      or no plain file: remove it !!");
        if (make.rfind("mknod", 0) == 0) c.as_root();
        table.push_back(c);
    }
    // The run's own user's file, left by a launcher that was killed: taken
    // over, installed under it, and gone afterwards.
    table.push_back(row("OwnLockFileLeftByAKilledLauncher")
                        .setup(left_by_roots_launcher)
                        .takes_files()
                        .then([](FaultMatrix& w, harness::Session&) {
                            EXPECT_FALSE(exists(w.game_file(".balemire-installing")));
                            EXPECT_EQ(read_file(w.game_file("BALEM_fx.wad")),
                                      expected::whole_wad());
                        }));
    // Ctrl-Z while it waits, then "fg": the box is drawn again over the
    // shell's lines, and once the lock is free the installation goes on.
    table.push_back(
        row("CtrlZThenFgWhileWaitingAtTheLock")
            .setup([](FaultMatrix& w) {
                w.hold_the_lock_file();
                w.inherit({"--job", w.record("job")});
            })
            .before([](FaultMatrix& w, harness::Session& s) {
                ASSERT_TRUE(s.wait_for_text("Waiting for another installation..")) << s.describe();
                s.send("\x1a");
                ASSERT_TRUE(stopped_again(w, s, 1)) << s.describe();
                ASSERT_TRUE(s.wait_for_text("Stopped")) << s.describe();
                kill(s.child_pid(), SIGUSR1);  // fg
                EXPECT_TRUE(s.wait_until([](const harness::Session& session) {
                    for (int r = 6; r <= 14; ++r)
                        if (cells(session, r, 20, 21) != "║ " || cells(session, r, 61, 61) != "║")
                            return false;
                    return true;
                })) << "the box is whole again\n" << s.describe();
                w.release_the_lock_file();
            })
            .foreign({10, 11, 12})  // the shell's lines
            .takes_files()          // the lock's file, which it took over
            .then([](FaultMatrix& w, harness::Session& s) {
                EXPECT_EQ(read_file(w.game_file("BALEM_fx.wad")), expected::whole_wad());
                window_after_installing(w, s);
                for (int r = 6; r <= 14; ++r)
                    EXPECT_EQ(cells(s, r, 20, 21), "║ ") << "row " << r << "\n" << s.describe();
            }));
    table.push_back(row("LockHeldWhileAWholeFileAppears")
                        .setup([](FaultMatrix& w) { w.hold_the_lock_file(); })
                        .before(whole_file_once_waiting)
                        .later_run());
    // Root's file, which nobody cannot open: named after ten seconds, or
    // played past once a whole BALEM_fx.wad is there.
    table.push_back(row("AnotherUsersLockFileThatStays")
                        .as_root()
                        .setup([](FaultMatrix& w) {
                            left_by_roots_launcher(w);
                            w.run_as_nobody();
                        })
                        .problem("   !! Another user's lock is left: ",
                                 "      remove .balemire-installing !!")
                        .within(60s)
                        .then(output_has("Waiting for another installation..")));
    table.push_back(row("AnotherUsersLockFileWhileAWholeFileAppears")
                        .as_root()
                        .setup([](FaultMatrix& w) {
                            left_by_roots_launcher(w);
                            w.run_as_nobody();
                        })
                        .before(whole_file_once_waiting)
                        .later_run());
    return table;
}

INSTANTIATE_TEST_SUITE_P(Lock, FaultMatrix, ::testing::ValuesIn(lock_cases()), name_of);

// --- Another user who may write the game directory ---------------------------

// Launchers run as nobody in a group's shared directory while a second user
// keeps exchanging NULL with a link to a file of nobody's outside it
// (renameat2 RENAME_EXCHANGE). Each run installs or refuses NULL; the file
// outside is never written. Which it is depends on where the exchanges
// stand at each look the launcher takes, and on a loaded machine many runs
// in a row may refuse: the runs go on, 200 at most, until one has installed.
class ExchangingUser : public FaultMatrix {};

TEST_F(ExchangingUser, NeverGetsAFileOutsideWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const std::string& name : required) file(name, "contents of " + name + "\n");
    stand_in("DOOM2", "exit 0\n");
    const std::string outside = record("nobodys-settings");
    const std::string settings = "nobody's own settings\n";
    std::ofstream(outside) << settings;
    struct passwd* nobody = getpwnam("nobody");
    struct group* nogroup = getgrnam("nogroup");
    ASSERT_TRUE(nobody != nullptr && nogroup != nullptr);
    ASSERT_EQ(chown(outside.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown(game_.c_str(), 0, nogroup->gr_gid), 0);
    ASSERT_EQ(chmod(game_.c_str(), 02775), 0);
    options_.program = "/usr/bin/setpriv";
    options_.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                     launcher_for_nobody()};
    file("NULL", "");
    ASSERT_EQ(chown(game_file("NULL").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(symlink(outside.c_str(), game_file("NULL.link").c_str()), 0);

    std::atomic<bool> exchanging{true};
    std::thread exchanger([&] {
        while (exchanging)
            renameat2(AT_FDCWD, game_file("NULL").c_str(), AT_FDCWD,
                      game_file("NULL.link").c_str(), RENAME_EXCHANGE);
    });
    int installed = 0, refused = 0;
    for (int run = 0; run < 200 && (run < 20 || installed == 0); ++run) {
        harness::Session s(options_);
        s.start();
        s.wait_until([](const harness::Session& session) {
            return at_key_wait(session, true);
        });
        if (s.running()) s.send("k");
        const int status = s.wait_exit();
        EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
        const bool built = exists(game_file("BALEM_fx.wad"));
        const bool refusal = s.output().find("NULL is a link") != std::string::npos;
        EXPECT_TRUE(built || refusal) << s.describe();
        installed += built;
        refused += refusal;
        unlink(game_file("BALEM_fx.wad").c_str());
        EXPECT_EQ(read_file(outside), settings) << "run " << run;
    }
    exchanging = false;
    exchanger.join();
    EXPECT_GT(installed, 0) << "refused: " << refused;
}

// --- Two launchers in one fresh directory -----------------------------------

// The tool notes which launcher started it (its shell's parent) and its own
// number, and builds only when the test lets it through the FIFO "go"; it
// outlives a hang-up. The game notes which launcher started it.
class TwoLaunchers : public FaultMatrix {
  protected:
    void SetUp() override {
        FaultMatrix::SetUp();
        for (const std::string& name : required) file(name, "contents of " + name + "\n");
        ASSERT_EQ(mkfifo(record("go").c_str(), 0600), 0);
        const std::string launcher = "read -r _ _ _ launcher _ < /proc/$PPID/stat\n";
        stand_in("deusf", launcher +
                              "echo \"$launcher $$\" >> \"$BALEMIRE_TEST_RECORD/tool-runs\"\n"
                              "trap '' HUP\n"
                              "read go < \"$BALEMIRE_TEST_RECORD/go\"\n"
                              // Built aside and renamed, as the adapter does: a
                              // killed launcher's tool may build at the same time.
                              "" WHOLE_WAD_PRINTF " > \"$4.$$\" && mv \"$4.$$\" \"$4\"\n");
        stand_in("DOOM2", launcher +
                              "echo \"$launcher\" >> \"$BALEMIRE_TEST_RECORD/game-runs\"\n"
                              "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n");
        options_.prefill = prefill(options_.rows, options_.columns);
        before_ = listing();
    }

    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> found;
        std::istringstream in(read_file(record(name)));
        for (std::string line; std::getline(in, line);) found.push_back(line);
        return found;
    }
    pid_t launcher_of_tool_run(size_t run) const {
        const std::vector<std::string> runs = lines("tool-runs");
        return run < runs.size() ? std::atoi(runs[run].c_str()) : -1;
    }
    // Lets every tool that waits build its file.
    void let_the_tools_build(harness::Session& s) const {
        int fd = -1;
        EXPECT_TRUE(s.wait_until([&](const harness::Session&) {
            fd = open(record("go").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        })) << "no tool waits";
        if (fd >= 0) close(fd);
    }
    // At the lock, the waiting launcher has said so on a screen brought up
    // to date and gone no further, and catches SIGTERM, to end below the
    // box.
    void expect_waiting_at_the_lock(harness::Session& s) const {
        EXPECT_TRUE(s.wait_for_text("Waiting for another installation..")) << s.describe();
        EXPECT_TRUE(s.wait_until([](const harness::Session& session) {
            return catches(session.child_pid(), SIGTERM);
        })) << "the launcher is not waiting at the lock\n" << s.describe();
        EXPECT_TRUE(s.running());
        EXPECT_EQ(s.output().find("Attempting"), std::string::npos) << s.describe();
    }

    // Starts FIRST until its tool runs, then SECOND, which waits at the lock.
    void start_one_then_a_waiter(harness::Session& first, harness::Session& second) const {
        first.start();
        ASSERT_TRUE(first.wait_until([&](const harness::Session&) {
            return launcher_of_tool_run(0) > 0;
        }));
        second.start();
        expect_waiting_at_the_lock(second);
    }
    // Lets the installing launcher's tool build, waits for its key wait and
    // answers it; returns how the launcher ended.
    int finish_installing(harness::Session& s) const {
        let_the_tools_build(s);
        EXPECT_TRUE(s.wait_until([](const harness::Session& session) {
            return at_key_wait(session, true);
        })) << s.describe();
        s.send("k");
        return s.wait_exit();
    }

    Listing before_;
};

TEST_F(TwoLaunchers, StartedAtOnceOneInstallsTheOtherWaitsAndBothPlay) {
    harness::Session first(options_), second(options_);
    first.start();
    second.start();
    ASSERT_TRUE(first.wait_until([&](const harness::Session&) {
        return launcher_of_tool_run(0) > 0;
    }));
    const bool first_installs = launcher_of_tool_run(0) == first.child_pid();
    harness::Session& installer = first_installs ? first : second;
    harness::Session& waiter = first_installs ? second : first;
    ASSERT_EQ(launcher_of_tool_run(0), installer.child_pid());
    expect_waiting_at_the_lock(waiter);

    let_the_tools_build(installer);
    EXPECT_TRUE(installer.wait_until([](const harness::Session& s) {
        return at_key_wait(s, true);
    })) << installer.describe();
    // The other plays while the first still waits for its key.
    const int waiter_status = waiter.wait_exit();
    installer.send("k");
    const int installer_status = installer.wait_exit();

    EXPECT_EQ(lines("tool-runs").size(), 1u) << "the tool ran once";
    std::vector<std::string> games = lines("game-runs");
    std::sort(games.begin(), games.end());
    std::vector<std::string> both_launchers = {std::to_string(first.child_pid()),
                                               std::to_string(second.child_pid())};
    std::sort(both_launchers.begin(), both_launchers.end());
    EXPECT_EQ(games, both_launchers) << "both played";
    check_common(row("Installer"), installer, installer_status, before_);
    check_common(row("Waiter"), waiter, waiter_status, before_);
}

// A signal at the lock's wait ends the waiting launcher as it asks, with the
// terminal as the user had it; the other goes on.
TEST_F(TwoLaunchers, ASignalEndsALauncherWaitingAtTheLock) {
    harness::Session first(options_), second(options_);
    start_one_then_a_waiter(first, second);
    if (HasFatalFailure()) return;
    second.signal(SIGTERM);
    const int second_status = second.wait_exit();

    const int first_status = finish_installing(first);
    EXPECT_EQ(lines("tool-runs").size(), 1u);
    check_common(row("Installer"), first, first_status, before_);
    // Checked once the other is done: its lock file is there until then,
    // and its game ran.
    Case waiter = row("Waiter").ends_by(SIGTERM);
    waiter.game = true;
    check_common(waiter, second, second_status, before_);
}

// The lock ends with a launcher that is killed, and its tool, which lives
// on, does not hold it: the other launcher goes on and installs.
TEST_F(TwoLaunchers, ALauncherKilledWhileItsToolRunsLetsTheOtherIn) {
    harness::Session first(options_), second(options_);
    start_one_then_a_waiter(first, second);
    if (HasFatalFailure()) return;

    kill(first.child_pid(), SIGKILL);
    EXPECT_TRUE(second.wait_until([&](const harness::Session&) {
        return launcher_of_tool_run(1) > 0;
    })) << second.describe();
    EXPECT_EQ(launcher_of_tool_run(1), second.child_pid());
    const pid_t orphan = std::atoi(lines("tool-runs")[0].substr(lines("tool-runs")[0].find(' ')).c_str());
    EXPECT_EQ(kill(orphan, 0), 0) << "the first tool still runs";

    const int second_status = finish_installing(second);
    const int first_status = first.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(first_status) && WTERMSIG(first_status) == SIGKILL);
    check_common(row("Second"), second, second_status, before_);
}

// Root's launcher is killed while its tool runs, and nobody's waits: the
// lock file that root's launcher leaves is not nobody's to open, and the
// tool, which lives on, finishes a whole BALEM_fx.wad; nobody's launcher
// plays that, without a tool of its own.
TEST_F(TwoLaunchers, AnotherUsersWaiterPlaysWhatTheToolOfAKilledLauncherFinished) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a launcher as another user";
    harness::Session first(options_);
    run_as_nobody();
    harness::Session second(options_);
    start_one_then_a_waiter(first, second);
    if (HasFatalFailure()) return;

    kill(first.child_pid(), SIGKILL);
    let_the_tools_build(second);
    const int second_status = second.wait_exit();
    const int first_status = first.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(first_status) && WTERMSIG(first_status) == SIGKILL);

    EXPECT_EQ(lines("tool-runs").size(), 1u) << "only the killed launcher's tool ran";
    EXPECT_EQ(lines("game-runs"), std::vector<std::string>{std::to_string(second.child_pid())});
    EXPECT_EQ(read_file(game_file("BALEM_fx.wad")), expected::whole_wad());
    EXPECT_TRUE(exists(game_file(".balemire-installing"))) << "root's, left for root";
    check_common(row("Waiter").takes_files(), second, second_status, before_);
}

}  // namespace
