// Tests of the host adapters deusf and DOOM2 (tools/host).
//
// Each test lays out a game directory in a temporary directory and runs an
// adapter there with an environment of its own: PATH holds stand-in programs
// that record how they were called, and BALEMIRE_SEARCH_DIRS replaces the
// system's /usr/games. Stand-ins for DeuTex that stop halfway let the tests
// kill a build at a known point. The last tests run the real DeuTex and each
// DOOM engine of Debian on Freedoom when they are installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "private_mounts.h"
#include "read_file.h"
#include "wad_fixture.h"

namespace fs = std::filesystem;

namespace {

using harness::make_wad;
using harness::read_file;

const std::map<std::string, fs::path> adapters = {{"deusf", BALEMIRE_DEUSF},
                                                  {"DOOM2", BALEMIRE_DOOM2}};
const char* const freedoom2_wad = "/usr/share/games/doom/freedoom2.wad";

using Environment = std::map<std::string, std::string>;

struct Outcome {
    int status = -1;  // exit code, or 128 + signal
    bool timed_out = false;
    std::string out;
    std::string err;
};

// A program started by the test, in a process group of its own.
struct Started {
    pid_t pid = -1;
    int out = -1, err = -1;
};

// Starts PROGRAM with ARGS in directory CWD with exactly the environment ENV
// and standard input from /dev/null.
Started start(const fs::path& program, const std::vector<std::string>& args,
              const Environment& env, const fs::path& cwd) {
    Started started;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return started;
    }
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 ||
            dup2(err_pipe[1], 2) < 0 || chdir(cwd.c_str()) != 0) {
            _exit(125);
        }
        close(out_pipe[0]);
        close(err_pipe[0]);
        execve(argv[0], argv.data(), envp.data());
        _exit(126);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return started;
    }
    setpgid(pid, pid);
    started.pid = pid;
    started.out = out_pipe[0];
    started.err = err_pipe[0];
    return started;
}

// Collects what a started program writes until it ends. One still running
// after TIMEOUT is killed with its process group.
Outcome collect(const Started& started,
                std::chrono::seconds timeout = std::chrono::seconds(30)) {
    Outcome outcome;
    if (started.pid < 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_fds = 2;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            kill(-started.pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int wait_status = 0;
    while (waitpid(started.pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                            : 128 + WTERMSIG(wait_status);
    return outcome;
}

// Runs PROGRAM to its end (see start and collect).
Outcome run(const fs::path& program, const std::vector<std::string>& args,
            const Environment& env, const fs::path& cwd,
            std::chrono::seconds timeout = std::chrono::seconds(30)) {
    return collect(start(program, args, env, cwd), timeout);
}

// Whether process PID is still running: a zombie, waiting for its parent
// (an orphan's is init), has ended.
bool running(pid_t pid) {
    if (kill(pid, 0) != 0) return false;
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat_file) return true;
    std::string line;
    std::getline(stat_file, line);
    size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || line.compare(end_of_name + 1, 3, " Z ") != 0;
}

// Waits until process PID has ended, for at most TIMEOUT.
bool wait_until_gone(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

// Waits until PATH exists, for at most TIMEOUT.
bool wait_for_file(const fs::path& path, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code ignored;
    while (!fs::exists(path, ignored)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

void write_file(const fs::path& path, const std::string& content,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, perms);
}

// The device and inode of the file PATH leads to, as "stat -L -c %d:%i" says.
std::string file_id(const fs::path& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return "missing " + path.string();
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Where PROGRAM is installed: on PATH or in /usr/games. Empty when nowhere.
fs::path find_installed(const std::string& program) {
    std::string dirs = std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/games";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / program;
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
    }
    return {};
}

// Users of their own, for runs as someone else than root (setpriv).
constexpr uid_t user_id = 4242;         // one who runs an adapter
constexpr uid_t other_user_id = 65534;  // nobody, at work against it

// ARGS for setpriv, to run as the user ID with no groups.
std::vector<std::string> as_user(uid_t id, std::vector<std::string> args) {
    const std::string user = std::to_string(id);
    args.insert(args.begin(), {"--reuid=" + user, "--regid=" + user, "--clear-groups"});
    return args;
}

// The smallest whole WAD: a header and an empty directory.
const std::string empty_wad = make_wad("PWAD", {});

// A whole WAD that tells one build from another by its one lump.
std::string built_wad(const std::string& text) { return make_wad("PWAD", {{"BUILT", text}}); }

// A stand-in for deutex or an engine: it writes how it was called to
// $STUB_RECORD, one "key=value" a line (each argument as "arg=...", and what
// a /dev/fd/N argument and the IWAD link lead to as "file:/dev/fd/N=" and
// "iwad_file=", the device and inode of the file). With
// $STUB_OUTPUT it then copies that file to its last argument (the file
// DeuTex writes); with $STUB_STARTED it then writes its pid there and waits to be
// killed; otherwise it exits with $STUB_STATUS. With $STUB_GATE it first
// says so in $STUB_GATE.waiting and waits until $STUB_GATE exists.
const char* const stub_script = R"sh(#!/bin/sh
{
    printf 'program=%s\n' "${0##*/}"
    printf 'cwd=%s\n' "$(pwd)"
    printf 'cwd_entries=%s\n' "$(echo *)"
    printf 'cwd_mode=%s\n' "$(stat -c %a .)"
    printf 'SDL_VIDEODRIVER=%s\n' "${SDL_VIDEODRIVER-unset}"
    printf 'SDL_AUDIODRIVER=%s\n' "${SDL_AUDIODRIVER-unset}"
    previous=
    for a in "$@"; do
        printf 'arg=%s\n' "$a"
        case $a in /dev/fd/*) printf 'file:%s=%s\n' "$a" "$(stat -L -c %d:%i "$a")" ;; esac
        if [ "$previous" = -doom2 ]; then
            printf 'iwad_link=%s\n' "$(readlink "$a/doom2.wad")"
            printf 'iwad_file=%s\n' "$(stat -L -c %d:%i "$a/doom2.wad")"
        fi
        if [ "$previous" = -timedemo ] && [ -f "$a" ]; then
            printf 'demo=%s\n' "$(cat "$a")"
        fi
        previous=$a
    done
} > "$STUB_RECORD"
if [ -n "${STUB_GATE-}" ]; then
    : > "$STUB_GATE.waiting"
    while [ ! -e "$STUB_GATE" ]; do sleep 0.02; done
fi
if [ -n "${STUB_OUTPUT-}" ]; then
    for last; do :; done
    cat "$STUB_OUTPUT" > "$last"
fi
if [ -n "${STUB_STARTED-}" ]; then
    echo $$ > "$STUB_STARTED.new"
    mv "$STUB_STARTED.new" "$STUB_STARTED"
    exec sleep 1000
fi
exit "${STUB_STATUS:-0}"
)sh";

struct Record {
    bool exists = false;
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
};

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern_text = root_parent_ + "/adapters_test.XXXXXX";
        std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
        pattern.push_back('\0');
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        root_ = pattern.data();
        for (const auto& dir : {game_(), bin_(), search_(), base_(), home_(), tmp_()})
            fs::create_directory(dir);
        // The few system commands the adapters and the stubs call.
        for (const char* tool : {"readlink", "cat", "mv", "sleep", "stat"}) {
            for (const char* dir : {"/usr/bin", "/bin"}) {
                fs::path real = fs::path(dir) / tool;
                if (fs::exists(real)) {
                    fs::create_symlink(real, base_() / tool);
                    break;
                }
            }
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path game_() const { return root_ / "game"; }
    fs::path bin_() const { return root_ / "bin"; }        // on PATH
    fs::path search_() const { return root_ / "search"; }  // stands for /usr/games
    fs::path base_() const { return root_ / "base"; }      // system commands
    fs::path home_() const { return root_ / "home"; }
    fs::path tmp_() const { return root_ / "tmp"; }
    fs::path record_path() const { return root_ / "record.txt"; }

    Environment environment() const {
        return {{"PATH", bin_().string() + ":" + base_().string()},
                {"HOME", home_().string()},
                {"TMPDIR", tmp_().string()},
                {"BALEMIRE_SEARCH_DIRS", search_().string()},
                {"STUB_RECORD", record_path().string()}};
    }

    void add_stub(const fs::path& dir, const std::string& name) {
        write_file(dir / name, stub_script, fs::perms::owner_all);
    }
    // NAME in the game directory: a file with CONTENT, or, when CONTENT is
    // "->TARGET", a symbolic link to TARGET.
    void add_game_file(const std::string& name, const std::string& content = empty_wad) {
        if (content.rfind("->", 0) == 0)
            fs::create_symlink(content.substr(2), game_() / name);
        else
            write_file(game_() / name, content);
    }
    // NAME, or with a kind after '|': "|fifo", "|dir", "|empty" (0 bytes),
    // "|cut" (a WAD header whose directory lies past the end).
    void add_special_file(const std::string& described) {
        const size_t bar = described.find('|');
        const std::string name = described.substr(0, bar);
        const std::string kind = bar == std::string::npos ? "" : described.substr(bar + 1);
        const fs::path path = game_() / name;
        if (kind == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
        else if (kind == "dir")
            fs::create_directory(path);
        else if (kind == "empty")
            write_file(path, "");
        else if (kind == "cut")
            write_file(path, built_wad("cut short").substr(0, 20));
        else
            add_game_file(name);
    }
    // The adapters' private directories (".deusf-PID.XXXXXX", ".DOOM2-...")
    // in the game directory and in TMPDIR.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const fs::path& dir : {game_(), tmp_()}) {
            for (const auto& item : fs::directory_iterator(dir)) {
                std::string name = item.path().filename().string();
                if (name.rfind(".deusf-", 0) == 0 || name.rfind(".DOOM2-", 0) == 0)
                    found.push_back(item.path().string());
            }
        }
        return found;
    }

    Outcome run_adapter(const std::string& adapter, const std::vector<std::string>& args,
                        const Environment& env) {
        return run(adapters.at(adapter), args, env, game_());
    }
    Outcome run_adapter(const std::string& adapter, const std::vector<std::string>& args) {
        return run_adapter(adapter, args, environment());
    }

    // A file for the stand-in DeuTex to write as its output: built_wad(TEXT).
    std::string stub_output(const std::string& text) {
        const fs::path path = root_ / ("output-" + std::to_string(outputs_++) + ".wad");
        write_file(path, built_wad(text));
        return path.string();
    }

    Record record() const {
        Record result;
        std::ifstream in(record_path());
        if (!in) return result;
        result.exists = true;
        for (std::string line; std::getline(in, line);) {
            auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            std::string key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "arg")
                result.args.push_back(value);
            else
                result.values[key] = value;
        }
        return result;
    }


    std::string root_parent_ = "/tmp";  // where the test's own root is made
    int outputs_ = 0;
    fs::path root_;
};

const std::vector<std::string> deusf_line = {"-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"};
// A command that writes no file: it lists the add-on's lumps.
const std::vector<std::string> deusf_listing = {"-wadir", "bsprites.wad"};
const std::vector<std::string> doom2_line = {"-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"};

// --- Failures: a clear message and a non-zero status, nothing run ---------

struct FailureCase {
    const char* name;
    const char* adapter;
    const char* tool;                // a stub of this name in the search dir ("" none)
    std::vector<const char*> files;  // in the game directory (see add_special_file)
    int status;
    const char* message;
    Environment extra = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AdapterFailure : public AdapterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AdapterFailure, ExplainsOnStandardErrorAndRunsNothing) {
    const FailureCase& c = GetParam();
    bool deusf = std::string(c.adapter) == "deusf";
    if (c.tool[0] != '\0') add_stub(search_(), c.tool);
    for (const char* file : c.files) add_special_file(file);
    Environment env = environment();
    for (const auto& [name, value] : c.extra) env[name] = value;

    Outcome outcome = run_adapter(c.adapter, deusf ? deusf_line : doom2_line, env);

    EXPECT_FALSE(outcome.timed_out) << "the adapter hung";
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(record().exists) << "the tool ran although the adapter failed";
    EXPECT_TRUE(fs::is_empty(tmp_())) << "left files in TMPDIR";
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterFailure,
    ::testing::Values(
        FailureCase{"DeutexMissing", "deusf", "", {"DOOM2.WAD", "BSPRITES.WAD"}, 127,
                    "DeuTex is not installed"},
        FailureCase{"DeusfIwadMissing", "deusf", "deutex", {"BSPRITES.WAD", "DOOM.WAD"}, 2,
                    "no DOOM2.WAD"},
        FailureCase{"DeusfIwadADanglingLink", "deusf", "deutex", {"DOOM2.WAD->nowhere",
                    "BSPRITES.WAD"}, 2, "no DOOM2.WAD"},
        FailureCase{"DeusfInputMissing", "deusf", "deutex", {"DOOM2.WAD", "BSPRITES.TXT"}, 2,
                    "bsprites.wad: no such file"},
        FailureCase{"DeusfInputOnlyADanglingLink", "deusf", "deutex",
                    {"DOOM2.WAD", "bsprites.wad->nowhere"}, 2, "bsprites.wad: no such file"},
        FailureCase{"EngineMissing", "DOOM2", "", {"DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"},
                    127, "no DOOM engine found: none of chocolate-doom, crispy-doom, dsda-doom, "
                         "prboom-plus"},
        FailureCase{"GzdoomIsNotOnTheList", "DOOM2", "gzdoom", {"DOOM2.WAD"}, 127,
                    "no DOOM engine found"},
        FailureCase{"Doom2IwadMissing", "DOOM2", "chocolate-doom", {"BALEM_FX.WAD", "BALEMIRE.WAD"},
                    2, "no DOOM2.WAD"},
        FailureCase{"DemoFileEngineButNoDemoInTheIwad", "DOOM2", "dsda-doom", {"DOOM2.WAD"}, 1,
                    "has no DEMO1 lump"},
        // Inputs that are no regular file, or no whole WAD: refused before
        // the program opens them (a FIFO would make it wait for ever).
        FailureCase{"DeusfInputAFifo", "deusf", "deutex", {"DOOM2.WAD", "BSPRITES.WAD|fifo"}, 2,
                    "BSPRITES.WAD is a FIFO, not a file"},
        FailureCase{"DeusfIwadAFifo", "deusf", "deutex", {"DOOM2.WAD|fifo", "BSPRITES.WAD"}, 2,
                    "DOOM2.WAD is a FIFO, not a file"},
        FailureCase{"DeusfIwadADirectory", "deusf", "deutex", {"DOOM2.WAD|dir", "BSPRITES.WAD"},
                    2, "DOOM2.WAD is a directory, not a file"},
        FailureCase{"DeusfIwadCutShort", "deusf", "deutex", {"DOOM2.WAD|cut", "BSPRITES.WAD"}, 2,
                    "DOOM2.WAD is not a whole WAD"},
        FailureCase{"DeusfInputEmpty", "deusf", "deutex", {"DOOM2.WAD", "BSPRITES.WAD|empty"}, 2,
                    "BSPRITES.WAD is not a whole WAD"},
        FailureCase{"Doom2AddonAFifo", "DOOM2", "chocolate-doom",
                    {"DOOM2.WAD", "BALEM_FX.WAD|fifo", "BALEMIRE.WAD"}, 2,
                    "BALEM_FX.WAD is a FIFO, not a file"},
        FailureCase{"Doom2AddonEmpty", "DOOM2", "chocolate-doom",
                    {"DOOM2.WAD", "BALEM_FX.WAD|empty", "BALEMIRE.WAD"}, 2,
                    "BALEM_FX.WAD is not a whole WAD"},
        FailureCase{"Doom2IwadCutShort", "DOOM2", "chocolate-doom",
                    {"DOOM2.WAD|cut", "BALEM_FX.WAD", "BALEMIRE.WAD"}, 2,
                    "DOOM2.WAD is not a whole WAD"},
        // A path is not looked for on PATH: the message says what is not there.
        FailureCase{"ChosenEnginePathMissing", "DOOM2", "chocolate-doom",
                    {"DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"}, 127,
                    "BALEMIRE_ENGINE is /no/such/engine, and no such program file exists\n",
                    {{"BALEMIRE_ENGINE", "/no/such/engine"}}},
        FailureCase{"ChosenEngineNameMissing", "DOOM2", "chocolate-doom",
                    {"DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"}, 127,
                    "BALEMIRE_ENGINE is no-such-engine, and no such program is on PATH",
                    {{"BALEMIRE_ENGINE", "no-such-engine"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Messages: what comes from outside is shown, never obeyed ------------------

// A name or a text from outside may hold control characters. A message that
// holds one shows it as an escape, so that nothing in it acts on the
// terminal: wipes the screen, sets the title, or makes the terminal answer
// into the user's shell. What is no control character, UTF-8 or not, stays.
struct EscapeCase {
    const char* name;
    const char* adapter;
    std::string game;  // the game directory's own name
    std::vector<std::string> args;
    Environment extra;
    int status;
    std::string shown;  // in the message, as it must be written
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class AdapterMessage : public AdapterTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(AdapterMessage, ShowsControlCharactersAsEscapes) {
    const EscapeCase& c = GetParam();
    add_stub(bin_(), "deutex");
    const fs::path game = root_ / c.game;
    fs::create_directories(game);
    write_file(game / "DOOM2.WAD", empty_wad);
    ASSERT_EQ(mkfifo((game / "BSPRITES.WAD").c_str(), 0644), 0) << std::strerror(errno);
    Environment env = environment();
    for (const auto& [name, value] : c.extra) env[name] = value;

    Outcome outcome = run(adapters.at(c.adapter), c.args, env, game);

    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << outcome.err;
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.back(), '\n');
    for (size_t i = 0; i + 1 < outcome.err.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(outcome.err[i]);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F))
            << "byte " << i << " is " << int(byte) << " in " << outcome.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterMessage,
    ::testing::Values(
        EscapeCase{"GameDirectoryName", "deusf", "game\x1b[2J\x1b[H\x1b]2;PWNED-TITLE\a\x1b[6n\nline2",
                   deusf_line, {}, 2,
                   "game\\e[2J\\e[H\\e]2;PWNED-TITLE\\x07\\e[6n\\nline2/BSPRITES.WAD is a FIFO"},
        EscapeCase{"InputName", "deusf", "game", {"-sprite", "-add", "sprites\x7f\r\t.wad", "out.wad"}, {},
                   2, "sprites\\x7f\\r\\t.wad: no such file"},
        // 0x9B alone is the terminals' 8-bit CSI, and U+009B in UTF-8 (C2 9B)
        // the same in a UTF-8 terminal; the e with an acute accent is text.
        EscapeCase{"EngineName", "DOOM2", "game", doom2_line,
                   {{"BALEMIRE_ENGINE", "/no/caf\xc3\xa9\x9b" "6n\xc2\x9b" "2J"}}, 127,
                   "BALEMIRE_ENGINE is /no/caf\xc3\xa9\\x9b6n\\xc2\\x9b2J,"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Search paths: taken literally ---------------------------------------------

TEST_F(AdapterTest, APatternInPathOrTheSearchDirsIsNoPattern) {
    fs::create_directories(root_ / "x" / "tools1");
    add_stub(root_ / "x" / "tools1", "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    const std::string pattern = (root_ / "x" / "tools*").string();
    env["PATH"] = pattern + ":" + (root_ / "x" / "tool?").string() + ":" + base_().string();
    env["BALEMIRE_SEARCH_DIRS"] = (root_ / "x" / "[t]ools1").string();

    Outcome outcome = run_adapter("deusf", deusf_line, env);

    EXPECT_EQ(outcome.status, 127) << outcome.err;
    EXPECT_FALSE(record().exists) << "a deutex found through a pattern was run";
    EXPECT_NE(outcome.err.find("in " + env["BALEMIRE_SEARCH_DIRS"]), std::string::npos)
        << outcome.err;

    // The same directory named as it is is searched.
    env["PATH"] = (root_ / "x" / "tools1").string() + ":" + base_().string();
    EXPECT_EQ(run_adapter("deusf", deusf_line, env).status, 0);
    EXPECT_TRUE(record().exists);
}

// --- deusf: what DeuTex gets ------------------------------------------------

struct DeusfCase {
    const char* name;
    std::vector<const char*> files;  // in the game directory ("NAME->TARGET" for a link)
    const char* iwad;                // the file the IWAD link must point to
    const char* input;               // the file deutex must read
};

void PrintTo(const DeusfCase& c, std::ostream* os) { *os << c.name; }

class DeusfResolution : public AdapterTest, public ::testing::WithParamInterface<DeusfCase> {};

TEST_P(DeusfResolution, GivesDeutexTheIwadAndTheExistingFiles) {
    const DeusfCase& c = GetParam();
    add_stub(bin_(), "deutex");
    for (const char* file : c.files) {
        std::string entry = file;
        size_t arrow = entry.find("->");
        if (arrow == std::string::npos)
            add_game_file(entry);
        else
            add_game_file(entry.substr(0, arrow), entry.substr(arrow));
    }

    Outcome outcome = run_adapter("deusf", deusf_line);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Record r = record();
    ASSERT_TRUE(r.exists);
    // DeuTex works in a private directory of the game directory, which holds
    // the IWAD as iwad/doom2.wad and nothing else, so no other IWAD of the
    // game directory can get in. It gets no path through a name in the game
    // directory: its files come through descriptors (/dev/fd), the output
    // goes into its own directory by the bare name.
    const fs::path work = r.values["cwd"];
    EXPECT_EQ(work.parent_path(), game_());
    EXPECT_EQ(work.filename().string().rfind(".deusf-", 0), 0u) << work;
    EXPECT_EQ(r.values["cwd_entries"], "iwad");
    ASSERT_EQ(r.args.size(), 8u);
    EXPECT_EQ(r.args[0], "-doom2");
    EXPECT_EQ(r.args[1], "iwad");
    EXPECT_EQ(r.values["iwad_link"].rfind("/dev/fd/", 0), 0u) << r.values["iwad_link"];
    EXPECT_EQ(r.values["iwad_file"], file_id(game_() / c.iwad));
    EXPECT_EQ(r.args[2], "-dir");
    EXPECT_EQ(r.values["file:" + r.args[3]], file_id(game_())) << r.args[3];
    EXPECT_EQ(std::vector<std::string>(r.args.begin() + 4, r.args.end() - 2),
              (std::vector<std::string>{"-sprite", "-add"}));
    EXPECT_EQ(r.values["file:" + r.args[6]], file_id(game_() / c.input)) << r.args[6];
    EXPECT_EQ(r.args[7], "BALEM_fx.wad");
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "the private directories were left behind";
    EXPECT_TRUE(fs::is_empty(tmp_()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeusfResolution,
    ::testing::Values(
        DeusfCase{"UpperCase", {"DOOM2.WAD", "BSPRITES.WAD"}, "DOOM2.WAD", "BSPRITES.WAD"},
        DeusfCase{"LowerCase", {"doom2.wad", "bsprites.wad"}, "doom2.wad", "bsprites.wad"},
        DeusfCase{"MixedCase", {"Doom2.Wad", "BSprites.Wad"}, "Doom2.Wad", "BSprites.Wad"},
        DeusfCase{"ExactNameFirst",
                  {"DOOM2.WAD", "BSPRITES.WAD", "bsprites.wad"}, "DOOM2.WAD", "bsprites.wad"},
        // Junk of the exact name beside the real file.
        DeusfCase{"JunkLinkBesideTheRealFile",
                  {"DOOM2.WAD", "bsprites.wad->nowhere", "Bsprites.WAD"}, "DOOM2.WAD",
                  "Bsprites.WAD"},
        DeusfCase{"LoopBesideTheRealIwad",
                  {"DOOM2.WAD->DOOM2.WAD", "doom2.wad", "BSPRITES.WAD"}, "doom2.wad",
                  "BSPRITES.WAD"},
        DeusfCase{"OtherIwadsBeside",
                  {"DOOM2.WAD", "doom.wad", "tnt.wad", "BSPRITES.WAD"}, "DOOM2.WAD",
                  "BSPRITES.WAD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterTest, DeusfFindsDeutexInTheSearchDirsAndPassesItsStatus) {
    add_stub(search_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    env["STUB_STATUS"] = "3";
    env["STUB_OUTPUT"] = stub_output("PWAD but DeuTex failed");

    Outcome outcome = run_adapter("deusf", deusf_line, env);

    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(record().values["program"], "deutex");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_() / "BALEM_fx.wad")))
        << "what a failed DeuTex wrote was put in place";
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(tmp_()));
}

// --- deusf: the built file appears whole, under the right name ------------------

struct OutputCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> before;  // game files, "->" for links
    const char* built;  // the entry that must hold the new file
    const char* kept;   // an entry that must still be the link it was ("" for none)
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class DeusfOutput : public AdapterTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(DeusfOutput, ReplacesTheEntryNeverWritesThroughALink) {
    const OutputCase& c = GetParam();
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    write_file(root_ / "outside.wad", "the user's own file");
    for (const auto& [name, content] : c.before) {
        std::string text = content;
        if (text.rfind("->", 0) == 0 && text[2] != '/') text = "->" + (root_ / text.substr(2)).string();
        add_game_file(name, text);
    }
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD built");

    Outcome outcome = run_adapter("deusf", deusf_line, env);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    fs::path built = game_() / c.built;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(built))) << built;
    EXPECT_EQ(read_file(built), built_wad("PWAD built"));
    EXPECT_EQ(read_file(root_ / "outside.wad"), "the user's own file");
    EXPECT_FALSE(fs::exists(root_ / "nowhere.wad")) << "a file was made outside the game directory";
    if (c.kept[0] != '\0') {
        EXPECT_TRUE(fs::is_symlink(game_() / c.kept));
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeusfOutput,
    ::testing::Values(
        OutputCase{"Fresh", {}, "BALEM_fx.wad", ""},
        OutputCase{"LinkToAFileOutside", {{"BALEM_fx.wad", "->outside.wad"}}, "BALEM_fx.wad", ""},
        OutputCase{"DanglingLinkOutward", {{"BALEM_fx.wad", "->nowhere.wad"}}, "BALEM_fx.wad", ""},
        OutputCase{"LinkInAnotherCase", {{"BALEM_FX.WAD", "->outside.wad"}}, "BALEM_FX.WAD", ""},
        // A dangling link in another case is not the file: the name as given is.
        OutputCase{"DanglingLinkInAnotherCase", {{"BALEM_FX.WAD", "->nowhere.wad"}},
                   "BALEM_fx.wad", "BALEM_FX.WAD"},
        OutputCase{"OldFileInAnotherCase", {{"balem_fx.wad", "old"}}, "balem_fx.wad", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterTest, DeusfReplacesAHardLinkWithoutTouchingTheOtherName) {
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    write_file(root_ / "outside.wad", "the user's own file");
    fs::create_hard_link(root_ / "outside.wad", game_() / "BALEM_fx.wad");
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD built");

    ASSERT_EQ(run_adapter("deusf", deusf_line, env).status, 0);
    EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("PWAD built"));
    EXPECT_EQ(read_file(root_ / "outside.wad"), "the user's own file");
}

TEST_F(AdapterTest, DeusfKeepsADirectoryOfTheOutputsName) {
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    fs::create_directory(game_() / "balem_fx.wad");
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD built");

    Outcome outcome = run_adapter("deusf", deusf_line, env);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("is a directory"), std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_directory(game_() / "balem_fx.wad"));
    EXPECT_TRUE(fs::is_empty(game_() / "balem_fx.wad"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// --- deusf: whole or nothing ------------------------------------------------------

// What DeuTex left when it said it succeeded, and it is no whole sprite
// build (no whole WAD, or one that no build is): the old file stays as it
// was, and nothing is renamed into place.
struct BrokenBuildCase {
    const char* name;
    std::string built;
};

void PrintTo(const BrokenBuildCase& c, std::ostream* os) { *os << c.name; }

class DeusfBrokenBuild : public AdapterTest, public ::testing::WithParamInterface<BrokenBuildCase> {};

TEST_P(DeusfBrokenBuild, IsRefusedAndNothingIsPutInPlace) {
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    add_game_file("BALEM_fx.wad", built_wad("the old build"));
    Environment env = environment();
    env["STUB_OUTPUT"] = (root_ / "broken.wad").string();
    write_file(root_ / "broken.wad", GetParam().built);

    Outcome outcome = run_adapter("deusf", deusf_line, env);

    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("the built BALEM_fx.wad is not a whole sprite build"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("the old build"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeusfBrokenBuild,
    ::testing::Values(BrokenBuildCase{"Empty", ""}, BrokenBuildCase{"HeaderCutShort", "PWAD"},
                      BrokenBuildCase{"DirectoryPastTheEnd", built_wad("x").substr(0, 12)},
                      BrokenBuildCase{"LumpPastTheEnd", [] {
                          std::string wad = built_wad("some data");
                          wad[12 + 9 + 4 + 3] = '\x7f';  // the lump's size: far past the end
                          return wad;
                      }()},
                      BrokenBuildCase{"AnIwad", make_wad("IWAD", {{"BUILT", "x"}})},
                      BrokenBuildCase{"NoLumps", empty_wad},
                      BrokenBuildCase{"SpriteSectionLeftOpen",
                                      make_wad("PWAD", {{"S_START", ""}, {"BALMA0", "a sprite"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// A power cut right after the build, as xfstests' godown makes one: the game
// directory on ext4 on a loop device, shut down with EXT4_IOC_SHUTDOWN, then
// mounted again. The built file was written to the disk before its name, and
// the name before deusf ended, so it is there and whole.
struct PowerCutCase {
    const char* name;
    unsigned flag;  // 1: the journal is flushed, data not; 2: nothing is flushed
};

void PrintTo(const PowerCutCase& c, std::ostream* os) { *os << c.name; }

class DeusfPowerCut : public AdapterTest, public ::testing::WithParamInterface<PowerCutCase> {
protected:
    void TearDown() override {
        if (mounted_) umount2(game_().c_str(), MNT_DETACH);
        AdapterTest::TearDown();
    }
    // Mounts the image at the game directory with a loop device.
    bool mount_image() {
        const std::string command = "mount -o loop '" + (root_ / "game.img").string() + "' '" +
                                    game_().string() + "' 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
        return mounted_;
    }
    bool mounted_ = false;
};

TEST_P(DeusfPowerCut, KeepsTheWholeBuild) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
    const std::string own_mounts = harness::enter_private_mount_namespace();
    if (!own_mounts.empty()) GTEST_SKIP() << "no mount namespace of its own: " << own_mounts;
    const fs::path image = root_ / "game.img";
    {
        std::ofstream(image).close();
        fs::resize_file(image, 32 << 20);
    }
    const std::string mkfs = "mkfs.ext4 -q -F '" + image.string() + "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "no mkfs.ext4 here";
    if (!mount_image()) GTEST_SKIP() << "this machine cannot mount a loop device";
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD built");
    sync();  // the inputs are not what is tested

    Outcome outcome = run_adapter("deusf", deusf_line, env);
    const int directory = open(game_().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    unsigned flag = GetParam().flag;
    const unsigned long ext4_ioc_shutdown = 0x8004587d;  // _IOR('X', 125, __u32)
    const int shut = ioctl(directory, ext4_ioc_shutdown, &flag);
    const int shut_error = errno;
    close(directory);
    ASSERT_EQ(umount2(game_().c_str(), 0), 0) << std::strerror(errno);
    mounted_ = false;
    ASSERT_EQ(shut, 0) << "EXT4_IOC_SHUTDOWN: " << std::strerror(shut_error);
    ASSERT_TRUE(mount_image());

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::string listing;
    for (const auto& entry : fs::directory_iterator(game_()))
        listing += entry.path().filename().string() + " (" +
                   (entry.is_regular_file() ? std::to_string(entry.file_size()) : "not a file") +
                   ")\n";
    EXPECT_TRUE(fs::exists(game_() / "BALEM_fx.wad")) << "the game directory after:\n" << listing;
    EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("PWAD built"))
        << "the game directory after:\n" << listing;
}

INSTANTIATE_TEST_SUITE_P(
    Ext4, DeusfPowerCut,
    ::testing::Values(PowerCutCase{"JournalFlushedDataNot", 1}, PowerCutCase{"NothingFlushed", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// An adapter in another pid namespace (a container sharing the game
// directory) keeps its private directory while it lives, whatever the pid
// in the directory's name means here: an install beside it leaves it alone.
TEST_F(AdapterTest, ALiveBuildInAnotherPidNamespaceKeepsItsDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
    const fs::path unshare = find_installed("unshare");
    if (unshare.empty()) GTEST_SKIP() << "no unshare here";
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment inside = environment();
    inside["STUB_OUTPUT"] = stub_output("built inside");
    inside["STUB_GATE"] = (root_ / "gate").string();
    inside["STUB_RECORD"] = (root_ / "inside.txt").string();
    // Inside, pids count from 1: processes are started first until the
    // inner adapter gets a pid that no process has out here, the case a
    // judgement by pid gets wrong.
    int inner_pid = 100;
    while (fs::exists("/proc/" + std::to_string(inner_pid))) ++inner_pid;
    Started container = start(unshare, {"-p", "--fork", "/bin/sh", "-c",
                                        "i=2; while [ $i -lt " + std::to_string(inner_pid) +
                                            " ]; do (:); i=$((i + 1)); done; \"$0\" \"$@\"",
                                        adapters.at("deusf").string(), "-sprite", "-add",
                                        "bsprites.wad", "BALEM_fx.wad"},
                              inside, game_());
    ASSERT_TRUE(wait_for_file(root_ / "gate.waiting")) << "the inner DeuTex never started";
    std::vector<std::string> inner = leftovers();
    ASSERT_EQ(inner.size(), 1u) << "its build directory";
    for (const std::string& dir : inner)
        EXPECT_NE(dir.find(".deusf-" + std::to_string(inner_pid) + "."), std::string::npos)
            << dir << ": not the pid no process has out here";

    Environment outside = environment();
    outside["STUB_OUTPUT"] = stub_output("built outside");
    Outcome beside = run_adapter("deusf", {"-sprite", "-add", "bsprites.wad", "OTHER.WAD"}, outside);
    ASSERT_EQ(beside.status, 0) << beside.err;
    for (const std::string& dir : inner) EXPECT_TRUE(fs::exists(dir)) << dir << " was removed";

    write_file(root_ / "gate", "");
    Outcome ended = collect(container);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("built inside"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// --- deusf under a umask that takes every permission -----------------------------

// A umask of 777 would make a private directory that nobody may enter: each
// is made with the mode it needs whatever the umask, and what cannot be used
// is removed, so that no run leaves anything behind. The file DeuTex writes
// keeps the mode the umask gives it: root reads it all the same, and the
// build is put in place; another user cannot read it, and is told so.
struct UmaskCase {
    const char* name;
    bool as_root;  // else as a user of its own (the suite's own, when not root)
};

void PrintTo(const UmaskCase& c, std::ostream* os) { *os << c.name; }

class DeusfUmask : public AdapterTest, public ::testing::WithParamInterface<UmaskCase> {};

TEST_P(DeusfUmask, PrivateDirectoriesGetTheirModeAndNothingIsLeft) {
    const UmaskCase& c = GetParam();
    const bool root = geteuid() == 0;
    if (c.as_root && !root) GTEST_SKIP() << "a run as root needs root";
    const fs::path setpriv = find_installed("setpriv");
    if (!c.as_root && root && setpriv.empty()) GTEST_SKIP() << "no setpriv here";
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD built");
    // Everything the other user reads, runs and writes, open to them.
    const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(game_(), fs::perms::all);
    fs::permissions(tmp_(), fs::perms::all | fs::perms::sticky_bit);
    for (const fs::path& path : {bin_() / "deutex", game_() / "DOOM2.WAD", game_() / "BSPRITES.WAD",
                                 fs::path(env["STUB_OUTPUT"])})
        fs::permissions(path, open_to_all);
    write_file(record_path(), "", fs::perms::all);

    std::vector<std::string> line = {"-c", "umask 777 && exec \"$0\" \"$@\"",
                                     adapters.at("deusf").string()};
    line.insert(line.end(), deusf_line.begin(), deusf_line.end());
    if (!c.as_root && root) {
        line.insert(line.begin(), "/bin/sh");
        line = as_user(user_id, line);
    }
    const fs::path program = !c.as_root && root ? setpriv : fs::path("/bin/sh");

    for (int run_number = 1; run_number <= 2; ++run_number) {
        Outcome outcome = run(program, line, env, game_());

        EXPECT_EQ(record().values["cwd_mode"], "700") << "run " << run_number << ": " << outcome.err;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "run " << run_number;
        EXPECT_TRUE(fs::is_empty(tmp_())) << "run " << run_number;
        if (c.as_root) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("PWAD built"));
        } else {
            EXPECT_EQ(outcome.status, 1) << outcome.err;
            EXPECT_NE(outcome.err.find("the built BALEM_fx.wad cannot be read: Permission denied"),
                      std::string::npos)
                << outcome.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Umask777, DeusfUmask,
                         ::testing::Values(UmaskCase{"ByRoot", true},
                                           UmaskCase{"ByAnotherUser", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- deusf: short of descriptors ---------------------------------------------------

// Under a small limit of open files (ulimit -n) deusf runs out of
// descriptors at one step or another of each run. Whichever step it is, it
// says what went wrong as it is: never that a file is missing, nor that
// someone moved its private directory aside; and it leaves no directory.
TEST_F(AdapterTest, DeusfShortOfDescriptorsSaysWhyAndLeavesNothing) {
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD built");
    bool said_too_many = false;
    for (int limit = 4; limit <= 24; ++limit) {
        std::vector<std::string> line = {
            "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
            adapters.at("deusf").string()};
        line.insert(line.end(), deusf_line.begin(), deusf_line.end());
        Outcome outcome = run("/bin/sh", line, env, game_());
        const std::string said = "limit " + std::to_string(limit) + ": " + outcome.err;
        for (const std::string& untrue : std::vector<std::string>{
                 "moved aside or replaced", "no such file", std::strerror(EXDEV)})
            EXPECT_EQ(outcome.err.find(untrue), std::string::npos) << said;
        said_too_many = said_too_many || outcome.err.find(std::strerror(EMFILE)) != std::string::npos;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << said;
        if (limit == 24) {
            EXPECT_EQ(outcome.status, 0) << said;
            EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("PWAD built"));
        }
        for (const std::string& left : leftovers()) fs::remove_all(left);
    }
    EXPECT_TRUE(said_too_many) << "no limit was small enough to be told";
}

// --- deusf: TMPDIR, for a command that writes no file -------------------------------

// Such a command runs DeuTex in a scratch directory: in TMPDIR, or /tmp, or
// the current directory.

struct TmpdirCase {
    const char* name;
    const char* tmpdir;  // relative to the test's root; "" unset
};

void PrintTo(const TmpdirCase& c, std::ostream* os) { *os << c.name; }

class DeusfTmpdir : public AdapterTest, public ::testing::WithParamInterface<TmpdirCase> {};

TEST_P(DeusfTmpdir, AnUnusableTmpdirFallsBackToTmp) {
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    write_file(root_ / "a-file", "");
    Environment env = environment();
    if (GetParam().tmpdir[0] == '\0')
        env.erase("TMPDIR");
    else
        env["TMPDIR"] = (root_ / GetParam().tmpdir).string();

    Outcome outcome = run_adapter("deusf", deusf_listing, env);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    fs::path scratch = record().values["cwd"];
    EXPECT_EQ(scratch.parent_path(), "/tmp");
    EXPECT_FALSE(fs::exists(scratch)) << "the scratch directory was left in /tmp";
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeusfTmpdir,
                         ::testing::Values(TmpdirCase{"Missing", "missing"},
                                           TmpdirCase{"AFile", "a-file"},
                                           TmpdirCase{"Unset", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// With neither TMPDIR nor /tmp usable (a read-only /tmp in a mount namespace
// of its own), the scratch directory is made in the game directory.
class DeusfWithoutTmp : public AdapterTest {
  protected:
    DeusfWithoutTmp() { root_parent_ = "/var/tmp"; }
};

TEST_F(DeusfWithoutTmp, MakesItsScratchInTheGameDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    if (find_installed("unshare").empty()) GTEST_SKIP() << "unshare is not installed";
    Outcome probe = run(find_installed("unshare"), {"-m", "/bin/true"}, environment(), root_);
    if (probe.status != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    env["TMPDIR"] = (root_ / "missing").string();
    // A copy of the adapter outside /tmp, where the build may be.
    fs::copy_file(adapters.at("deusf"), root_ / "deusf");
    const std::string mount = find_installed("mount").string();
    std::vector<std::string> args = {
        "-m", "/bin/sh", "-c", mount + " -t tmpfs -o ro tmpfs /tmp && exec \"$0\" \"$@\"",
        (root_ / "deusf").string()};
    args.insert(args.end(), deusf_listing.begin(), deusf_listing.end());

    Outcome outcome = run(find_installed("unshare"), args, env, game_());

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(fs::path(record().values["cwd"]).parent_path(), game_());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// --- deusf: killed halfway -------------------------------------------------------

enum class Kill { adapter_sigkill, deutex_sigkill, job_sighup, adapter_sigterm, adapter_sigint };

struct KillCase {
    const char* name;
    Kill kill;
    int status;           // the adapter's, 128 + signal
    bool leaves_private;  // a process killed outright cannot clean up
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class DeusfKilled : public AdapterTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(DeusfKilled, NeverLeavesAPartialFileUnderTheName) {
    const KillCase& c = GetParam();
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    Environment env = environment();
    env["STUB_OUTPUT"] = stub_output("PWAD half of it");
    env["STUB_STARTED"] = (root_ / "deutex.pid").string();

    Started adapter = start(adapters.at("deusf"), deusf_line, env, game_());
    ASSERT_TRUE(wait_for_file(root_ / "deutex.pid")) << "DeuTex never started";
    pid_t deutex = std::stoi(read_file(root_ / "deutex.pid"));
    switch (c.kill) {
    case Kill::adapter_sigkill: kill(adapter.pid, SIGKILL); break;
    case Kill::deutex_sigkill: kill(deutex, SIGKILL); break;
    case Kill::job_sighup: kill(-adapter.pid, SIGHUP); break;
    case Kill::adapter_sigterm: kill(adapter.pid, SIGTERM); break;
    case Kill::adapter_sigint: kill(adapter.pid, SIGINT); break;
    }
    if (c.kill == Kill::adapter_sigkill) {
        // DeuTex lives on, an orphan, until it is done (here: killed).
        kill(deutex, SIGKILL);
    }
    Outcome outcome = collect(adapter);

    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_() / "BALEM_fx.wad")))
        << "the output name holds a partial file";
    EXPECT_TRUE(wait_until_gone(deutex)) << "DeuTex is still running";
    if (!c.leaves_private) {
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(tmp_()));
        return;
    }
    // Killed outright: its directory stays until the next run, which
    // recognises it by the name and the lock nobody holds and clears it.
    EXPECT_EQ(leftovers().size(), 1u);
    env.erase("STUB_STARTED");
    env["STUB_OUTPUT"] = stub_output("PWAD whole");
    Outcome next = run_adapter("deusf", deusf_line, env);
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(read_file(game_() / "BALEM_fx.wad"), built_wad("PWAD whole"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(tmp_()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeusfKilled,
    ::testing::Values(KillCase{"AdapterSigkill", Kill::adapter_sigkill, 128 + SIGKILL, true},
                      KillCase{"DeutexSigkill", Kill::deutex_sigkill, 128 + SIGKILL, false},
                      KillCase{"JobSighup", Kill::job_sighup, 128 + SIGHUP, false},
                      KillCase{"AdapterSigterm", Kill::adapter_sigterm, 128 + SIGTERM, false},
                      KillCase{"AdapterSigint", Kill::adapter_sigint, 128 + SIGINT, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A private directory is a leftover when nobody holds it locked, whatever
// the pid in its name says: a live adapter in another pid namespace may
// carry any pid, a dead one's pid may be reused, and one left empty (killed
// just after the rename) is a leftover too. Only a directory of the mode the
// adapters give theirs is taken: one of the user's own that another user
// renamed to such a name keeps what is in it.
struct PrivateDirectoryCase {
    std::string name;  // "PID" stands for a pid that is gone, "SELF" for the test's
    bool locked;       // held by a live process
    bool with_file;
    bool kept;
    fs::perms mode = fs::perms::owner_all;
};

TEST_F(AdapterTest, PrivateDirectoriesGoOnlyWhenNobodyHoldsThemLocked) {
    add_stub(bin_(), "deutex");
    add_game_file("DOOM2.WAD");
    add_game_file("BSPRITES.WAD");
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const fs::perms users = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    const std::vector<PrivateDirectoryCase> cases = {
        {".deusf-PID.aB3xYz", false, true, false},   // killed outright mid-build
        {".DOOM2-PID.Qw12er", false, false, false},  // empty
        {".deusf-SELF.Ab3XyZ", false, true, false},  // its pid now someone else's
        {".deusf-PID.Lk4dNs", true, true, true},     // alive, in another pid namespace
        {".deusf-SELF.Lk5dNs", true, false, true},   // alive
        {".deusf-PID.toolong7", false, false, true}, // not an adapter's name
        {".deusf-PID.uSer55", false, true, true, users},  // the user's, renamed
        {".deusf-PID.n0Mode", false, false, false, fs::perms::none},  // a umask of 777's
    };
    auto named = [&](std::string name) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"PID", std::to_string(gone)},
                                       {"SELF", std::to_string(getpid())}}) {
            const size_t at = name.find(from);
            if (at != std::string::npos) name.replace(at, from.size(), to);
        }
        return name;
    };
    std::vector<int> locks;
    for (const fs::path& dir : {game_(), tmp_()}) {
        for (const PrivateDirectoryCase& c : cases) {
            const fs::path path = dir / named(c.name);
            fs::create_directory(path);
            fs::permissions(path, c.mode);
            if (c.with_file) write_file(path / "BALEM_fx.wad", "partial");
            if (!c.locked) continue;
            locks.push_back(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(flock(locks.back(), LOCK_EX), 0) << std::strerror(errno);
        }
    }
    // A link of such a name is never followed.
    fs::create_directory(root_ / "elsewhere");
    write_file(root_ / "elsewhere" / "keep.wad", "keep");
    fs::create_directory_symlink(root_ / "elsewhere", game_() / named(".deusf-PID.lInKed"));

    // The build makes its directory in the game directory, a listing its
    // scratch in TMPDIR: each clears the leftovers where it makes one.
    ASSERT_EQ(run_adapter("deusf", deusf_line).status, 0);
    ASSERT_EQ(run_adapter("deusf", deusf_listing).status, 0);

    for (const fs::path& dir : {game_(), tmp_()})
        for (const PrivateDirectoryCase& c : cases) {
            const fs::path path = dir / named(c.name);
            EXPECT_EQ(fs::exists(path), c.kept) << path;
            if (c.kept && c.with_file) {
                EXPECT_EQ(read_file(path / "BALEM_fx.wad"), "partial") << path;
            }
        }
    EXPECT_TRUE(fs::is_symlink(game_() / named(".deusf-PID.lInKed")));
    EXPECT_EQ(read_file(root_ / "elsewhere" / "keep.wad"), "keep");
    for (int lock : locks) close(lock);
}

// --- DOOM2: which engine, with what ----------------------------------------

struct EngineCase {
    const char* name;
    std::vector<const char*> on_path;
    std::vector<const char*> in_search_dirs;
    const char* chosen;
    std::string engine_variable = "";  // BALEMIRE_ENGINE; "SEARCH/" is the search dir
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class Doom2Engine : public AdapterTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(Doom2Engine, PrefersChocolateCrispyDsdaPrboom) {
    const EngineCase& c = GetParam();
    for (const char* engine : c.on_path) add_stub(bin_(), engine);
    for (const char* engine : c.in_search_dirs) add_stub(search_(), engine);
    add_game_file("DOOM2.WAD");
    Environment env = environment();
    env["DISPLAY"] = ":0";
    std::string chosen = c.engine_variable;
    if (chosen.rfind("SEARCH/", 0) == 0) chosen = (search_() / chosen.substr(7)).string();
    if (!chosen.empty()) env["BALEMIRE_ENGINE"] = chosen;

    Outcome outcome = run_adapter("DOOM2", doom2_line, env);

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(record().values["program"], c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Doom2Engine,
    ::testing::Values(
        EngineCase{"All", {"gzdoom", "prboom-plus", "dsda-doom", "crispy-doom", "chocolate-doom"},
                   {}, "chocolate-doom"},
        EngineCase{"PreferenceBeforePlace", {"dsda-doom"}, {"chocolate-doom"}, "chocolate-doom"},
        EngineCase{"Crispy", {"gzdoom"}, {"crispy-doom", "dsda-doom"}, "crispy-doom"},
        EngineCase{"Dsda", {"gzdoom", "prboom-plus"}, {"dsda-doom"}, "dsda-doom"},
        EngineCase{"PrboomWhereThatProgramExists", {"gzdoom", "prboom-plus"}, {}, "prboom-plus"},
        EngineCase{"ChosenByPathWinsOverTheList", {"chocolate-doom"}, {"my-engine"}, "my-engine",
                   "SEARCH/my-engine"},
        EngineCase{"ChosenByNameWinsOverTheList", {"chocolate-doom", "gzdoom"}, {}, "gzdoom",
                   "gzdoom"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* name;
    const char* engine;
    std::map<std::string, std::string> display;  // DISPLAY / WAYLAND_DISPLAY
    bool headless;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class Doom2Display : public AdapterTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(Doom2Display, RunsATimedDemoOnDummyDriversOnlyWithoutADisplay) {
    const DisplayCase& c = GetParam();
    const std::string engine = c.engine;
    add_stub(bin_(), engine);
    add_game_file("Doom2.Wad", make_wad("IWAD", {{"MAP01", "map"}, {"DEMO1", "old demo"},
                                                 {"DEMO1", "the demo"}, {"DEMO2", "other"}}));
    add_game_file("balem_fx.wad");
    add_game_file("Balemire.Wad");
    Environment env = environment();
    env.insert(c.display.begin(), c.display.end());

    Outcome outcome = run_adapter("DOOM2", doom2_line, env);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Record r = record();
    std::vector<std::string> expected = {"-iwad", "Doom2.Wad", "-FILE", "balem_fx.wad",
                                         "Balemire.Wad"};
    const bool demo_file = engine == "dsda-doom" || engine == "prboom-plus";
    if (c.headless) {
        expected.insert(expected.end(), {"-nosound", "-nomusic", "-timedemo"});
        if (demo_file) {
            // The IWAD's DEMO1 (the last of that name), as a file in the
            // scratch directory, removed once the engine has ended.
            ASSERT_EQ(r.args.size(), expected.size() + 2);
            fs::path demo = r.args[expected.size()];
            EXPECT_EQ(demo.parent_path().parent_path(), tmp_());
            EXPECT_EQ(r.values["demo"], "the demo");
            expected.push_back(demo.string());
        } else {
            expected.push_back("demo1");
        }
        expected.push_back("-nodraw");
    }
    EXPECT_EQ(r.args, expected);
    EXPECT_EQ(r.values["cwd"], game_().string());
    const char* driver = c.headless ? "dummy" : "unset";
    EXPECT_EQ(r.values["SDL_VIDEODRIVER"], driver);
    EXPECT_EQ(r.values["SDL_AUDIODRIVER"], driver);
    EXPECT_TRUE(fs::is_empty(tmp_())) << "the scratch directory was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Doom2Display,
    ::testing::Values(
        DisplayCase{"NoDisplay", "chocolate-doom", {}, true},
        DisplayCase{"EmptyDisplays", "chocolate-doom", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                    true},
        DisplayCase{"X11", "chocolate-doom", {{"DISPLAY", ":0"}}, false},
        DisplayCase{"Wayland", "chocolate-doom", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        DisplayCase{"CrispyNoDisplay", "crispy-doom", {}, true},
        DisplayCase{"DsdaNoDisplay", "dsda-doom", {}, true},
        DisplayCase{"DsdaX11", "dsda-doom", {{"DISPLAY", ":0"}}, false},
        DisplayCase{"PrboomNoDisplay", "prboom-plus", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterTest, Doom2PassesUnknownFilesAsGivenAndTheEngineStatusThrough) {
    add_stub(search_(), "chocolate-doom");
    add_game_file("DOOM2.WAD");
    add_game_file("BALEMIRE.WAD");
    add_game_file("balem_fx.wad->nowhere");
    Environment env = environment();
    env["DISPLAY"] = ":0";
    env["STUB_STATUS"] = "7";

    Outcome outcome = run_adapter(
        "DOOM2", {"-file", "Missing.wad", "balemire.wad", "BALEM_FX.WAD", "-warp", "1"}, env);

    EXPECT_EQ(outcome.status, 7) << outcome.err;
    EXPECT_EQ(record().args,
              (std::vector<std::string>{"-iwad", "DOOM2.WAD", "-file", "Missing.wad",
                                        "BALEMIRE.WAD", "BALEM_FX.WAD", "-warp", "1"}));
}

TEST_F(AdapterTest, Doom2WaitingForTheEnginePassesSignalsOnAndClearsItsScratch) {
    add_stub(bin_(), "dsda-doom");
    add_game_file("DOOM2.WAD", make_wad("IWAD", {{"DEMO1", "the demo"}}));
    Environment env = environment();
    env["STUB_STARTED"] = (root_ / "engine.pid").string();

    Started adapter = start(adapters.at("DOOM2"), doom2_line, env, game_());
    ASSERT_TRUE(wait_for_file(root_ / "engine.pid")) << "the engine never started";
    kill(adapter.pid, SIGTERM);
    Outcome outcome = collect(adapter);

    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;
    pid_t engine = std::stoi(read_file(root_ / "engine.pid"));
    EXPECT_TRUE(wait_until_gone(engine)) << "the engine is still running";
    EXPECT_TRUE(fs::is_empty(tmp_()));
}

// --- The real programs --------------------------------------------------------

// A one-lump-each PWAD source: a flat BLMTEST and a sprite BLMTA0, as PPM.
void write_sprite_source(const fs::path& dir) {
    fs::create_directories(dir / "flats");
    fs::create_directories(dir / "sprites");
    auto ppm = [](int width, int height, unsigned char r, unsigned char g, unsigned char b) {
        std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (int i = 0; i < width * height; ++i) data += {char(r), char(g), char(b)};
        return data;
    };
    write_file(dir / "flats" / "blmtest.ppm", ppm(64, 64, 200, 40, 40));
    write_file(dir / "sprites" / "blmta0.ppm", ppm(8, 12, 40, 200, 40));
    write_file(dir / "wadinfo.txt", "[flats]\nBLMTEST = blmtest\n[sprites]\nBLMTA0 = blmta0 4 12\n");
}

// The names in a WAD's directory, or nothing when it is not a WAD.
std::vector<std::string> wad_lumps(const std::string& wad) {
    auto number = [&](size_t at) {
        unsigned value = 0;
        for (int i = 3; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(wad[at + i]);
        return static_cast<size_t>(value);
    };
    std::vector<std::string> names;
    if (wad.size() < 12) return names;
    size_t count = number(4), table = number(8);
    if (table > wad.size() || count > (wad.size() - table) / 16) return names;
    for (size_t i = 0; i < count; ++i) {
        std::string name = wad.substr(table + 16 * i + 8, 8);
        names.push_back(name.substr(0, name.find('\0')));
    }
    return names;
}

class RealTools : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        deutex_ = find_installed("deutex");
        if (deutex_.empty()) GTEST_SKIP() << "deutex is not installed";
        if (!fs::exists(freedoom2_wad)) GTEST_SKIP() << freedoom2_wad << " is not installed";
        fs::create_symlink(freedoom2_wad, game_() / "DOOM2.WAD");

        // BSPRITES.WAD, composed by DeuTex in a directory of its own.
        fs::path source = root_ / "source";
        write_sprite_source(source);
        fs::create_symlink(freedoom2_wad, source / "doom2.wad");
        Outcome built = run(deutex_, {"-doom2", ".", "-build", "wadinfo.txt",
                                      (game_() / "BSPRITES.WAD").string()},
                            environment(), source);
        ASSERT_EQ(built.status, 0) << built.out << built.err;
    }

    Environment real_environment(const fs::path& tool) const {
        Environment env = environment();
        env["BALEMIRE_SEARCH_DIRS"] = tool.parent_path().string();
        return env;
    }

    fs::path deutex_;
};

TEST_F(RealTools, DeusfBuildsAPwadWithTheIwadsAndTheAddonsSprites) {
    write_file(root_ / "outside.wad", "the user's own file");
    fs::create_symlink(root_ / "outside.wad", game_() / "BALEM_fx.wad");

    Outcome outcome = run_adapter("deusf", deusf_line, real_environment(deutex_));

    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(read_file(root_ / "outside.wad"), "the user's own file") << "written through a link";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(game_() / "BALEM_fx.wad")));
    std::string wad = read_file(game_() / "BALEM_fx.wad");
    ASSERT_GE(wad.size(), 4u);
    EXPECT_EQ(wad.substr(0, 4), "PWAD");
    std::vector<std::string> lumps = wad_lumps(wad);
    for (const char* lump : {"BLMTEST", "BLMTA0", "PLAYA1"}) {
        EXPECT_NE(std::find(lumps.begin(), lumps.end(), lump), lumps.end()) << lump;
    }
    EXPECT_GT(wad.size(), 1000000u) << "the IWAD's sprites are missing";
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(tmp_()));
}

// --- deusf against another user who may rename what is in the game directory ---

// The game directory lets everybody rename its entries (no sticky bit). The
// other user (nobody) watches it with inotify and, at a moment the case
// names, renames deusf's private directory aside and puts in its place a
// link to a directory of their own, in which BALEM_fx.wad is a link into a
// directory only the user who runs deusf may write. DeuTex follows links.
// Whatever the moment, nothing is made outside the game directory, and
// deusf leaves nothing of its own behind, the directory put aside included.
// What else must hold depends on when the swap came, as the other user saw
// it: before the build was put in place, the build is refused with a
// message; after it, the build may stand, whole, or be refused; once deusf
// had removed its directory (the other user missed it), the build stands.
struct SwapCase {
    std::string name;
    bool as_root;      // else deusf runs as a user of its own
    std::string when;  // microseconds after the directory appeared, or "built"
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class DeusfSwapped : public RealTools, public ::testing::WithParamInterface<SwapCase> {};

// Reads what STARTED writes on its standard output until it has said TEXT.
bool wait_for_output(const Started& started, const std::string& text, std::string* said) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (said->find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready = {started.out, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        const ssize_t got = read(started.out, buffer, sizeof buffer);
        if (got <= 0) return false;
        said->append(buffer, static_cast<size_t>(got));
    }
    return true;
}

TEST_P(DeusfSwapped, NothingIsMadeOutsideAndNothingIsLeft) {
    const SwapCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "acting as two other users needs root";
    const fs::path setpriv = find_installed("setpriv");
    if (setpriv.empty()) GTEST_SKIP() << "no setpriv here";
    const uid_t owner = c.as_root ? 0 : user_id;
    const fs::path outside = root_ / "outside", theirs = root_ / "theirs";
    fs::create_directory(outside);
    ASSERT_EQ(chown(outside.c_str(), owner, owner), 0);
    fs::permissions(outside, fs::perms::owner_all);
    fs::create_directory(theirs);
    fs::create_symlink(outside / "made", theirs / "BALEM_fx.wad");
    ASSERT_EQ(lchown((theirs / "BALEM_fx.wad").c_str(), other_user_id, other_user_id), 0);
    ASSERT_EQ(chown(theirs.c_str(), other_user_id, other_user_id), 0);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(game_(), fs::perms::all);
    fs::permissions(tmp_(), fs::perms::all | fs::perms::sticky_bit);

    Started attacker = start(setpriv, as_user(other_user_id, {SWAP_PRIVATE_DIRECTORY, game_().string(),
                                                              c.when, theirs.string()}),
                             environment(), root_);
    std::string said;
    ASSERT_TRUE(wait_for_output(attacker, "watching", &said)) << said;
    std::vector<std::string> deusf = {adapters.at("deusf").string()};
    deusf.insert(deusf.end(), deusf_line.begin(), deusf_line.end());
    if (!c.as_root) deusf = as_user(user_id, deusf);
    Outcome outcome = run(c.as_root ? deusf.front() : setpriv.string(),
                          std::vector<std::string>(deusf.begin() + 1, deusf.end()),
                          real_environment(deutex_), game_());
    Outcome attack = collect(attacker);
    said += attack.out;

    EXPECT_TRUE(fs::is_empty(outside)) << "made outside the game directory";
    EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1)
        << "made in the other user's directory";
    const bool swapped = said.find("swapped") != std::string::npos;
    const bool after_build = said.find("after the build was in place") != std::string::npos;
    ASSERT_TRUE(swapped || said.find("missed") != std::string::npos) << said;
    // The rename may come between deusf's mkdir and its open, before the
    // link is in place: deusf finds its directory gone, as when another
    // run's clean-up took it, and builds in another, which the other user
    // leaves alone. The one moved aside is then still there, empty, as
    // deusf never held it.
    std::string moved;
    if (swapped) {
        const size_t at = said.find("swapped ") + 8;
        moved = said.substr(at, said.find_first_of(" \n", at) - at) + ".aside";
    }
    const bool gone_before_held = swapped && outcome.status == 0 &&
                                  fs::is_directory(game_() / moved) && fs::is_empty(game_() / moved);
    const fs::path built = game_() / "BALEM_fx.wad";
    if (swapped && !gone_before_held && (!after_build || outcome.status != 0)) {
        EXPECT_EQ(outcome.status, 1) << said << outcome.err;
        EXPECT_NE(outcome.err.find("was moved aside or replaced"), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(built))) << said;
    } else {
        EXPECT_EQ(outcome.status, 0) << said << outcome.err;
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(built))) << said;
        EXPECT_EQ(read_file(built).substr(0, 4), "PWAD");
    }
    // Only where the other user moved the directory aside before deusf
    // could hold it (between its mkdir and its open) is it left, empty,
    // where they put it: no name there is deusf's to trust.
    const bool before_held =
        gone_before_held || outcome.err.find("as soon as it was made") != std::string::npos;
    for (const auto& item : fs::directory_iterator(game_())) {
        const std::string name = item.path().filename().string();
        if (name.rfind(".deusf-", 0) != 0 || item.is_symlink()) continue;
        EXPECT_TRUE(before_held && fs::is_empty(item.path()))
            << name << ": a directory of deusf's was left\n" << said << outcome.err;
    }
}

std::vector<SwapCase> swap_cases() {
    std::vector<SwapCase> cases;
    for (const auto& [name, when] : std::vector<std::pair<const char*, const char*>>{
             {"AtOnce", "0"}, {"After200us", "200"}, {"After500us", "500"}, {"After1ms", "1000"},
             {"After3ms", "3000"}, {"OnceBuilt", "built"}}) {
        for (bool as_root : {true, false})
            cases.push_back({std::string(as_root ? "Root" : "User") + name, as_root, when});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inotify, DeusfSwapped, ::testing::ValuesIn(swap_cases()),
                         [](const auto& info) { return info.param.name; });

// Each engine of Debian that is installed, headless: it loads both add-on
// files and ends by itself.
class RealEngine : public RealTools, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealEngine, PlaysTheTimedDemoHeadlessUntilItEnds) {
    fs::path engine = find_installed(GetParam());
    if (engine.empty()) GTEST_SKIP() << GetParam() << " is not installed";
    ASSERT_EQ(run_adapter("deusf", deusf_line, real_environment(deutex_)).status, 0);

    Outcome outcome = run(adapters.at("DOOM2"), {"-FILE", "BALEM_FX.WAD", "bsprites.wad"},
                          real_environment(engine), game_(), std::chrono::seconds(120));

    ASSERT_FALSE(outcome.timed_out) << outcome.out << outcome.err;
    const std::string said = outcome.out + outcome.err;
    for (const char* line : {" adding DOOM2.WAD\n", " adding BALEM_fx.wad\n",
                             " adding BSPRITES.WAD\n"}) {
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    }
    // The engines end a timed demo, as Doom did, with this report.
    EXPECT_NE(said.find("imed 1415 gametics"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(tmp_())) << "the demo file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Debian, RealEngine,
                         ::testing::Values("chocolate-doom", "crispy-doom", "dsda-doom",
                                           "prboom-plus"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
