// The Windows adapters under Wine: deusf.exe builds, with the project's own
// sprite merge, what the Linux deusf builds with DeuTex from the same
// inputs, byte for byte; both refuse what is missing or not whole with a
// message and a status; DOOM2.exe runs the engine it finds (BALEMIRE_ENGINE
// first) with the IWAD and the files, and gives back its status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine_load.h"
#include "read_file.h"
#include "wad_fixture.h"

namespace fs = std::filesystem;

namespace {

using harness::make_wad;
using harness::read_file;

const char* const freedoom2_wad = "/usr/share/games/doom/freedoom2.wad";
const std::vector<std::string> deusf_line = {"-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"};
const std::vector<std::string> doom2_line = {"-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"};

// What a finished run left behind. The status stays -1 when no pipe could be made, a value that no
// exit or signal yields, so such a run cannot pass for a real result.
struct Outcome {
    int status = -1;
    bool timed_out = false;
    std::string err;
};

// Runs ARGS in CWD with ENV added to a plain environment; a run still going
// after the limit is killed.
Outcome run(const std::vector<std::string>& args, const fs::path& cwd,
            const std::map<std::string, std::string>& env) {
    Outcome outcome;
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return outcome;
    // WINEDEBUG=-all silences Wine's own diagnostics, which would otherwise mix with the adapter's
    // messages on standard error. The environment is built from nothing, so variables of the
    // calling shell, such as a BALEMIRE_ENGINE set there, do not reach the program.
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "HOME=" + cwd.string(),
                                         "WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all"};
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    // These arrays hold bare pointers into args_copy and env_text, so neither may grow or go away
    // before execve. They are built before the fork, which leaves the child only plain system
    // calls to make.
    std::vector<char*> argv, envp;
    std::vector<std::string> args_copy = args;
    for (auto& a : args_copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leads a process group of its own, so that the kill of -pid after the time
        // limit also reaches the processes it started that are still in the group, and not the
        // test itself.
        setpgid(0, 0);
        const int null_fd = open("/dev/null", O_RDWR);
        // Only standard error is caught; input and output go to /dev/null. A failure here ends the
        // child with 125, and a failed execve with 126, which keeps both apart from the statuses
        // 0, 2, 3 and 127 that the tests expect.
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 ||
            dup2(err_pipe[1], 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(125);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve failed. _exit skips the exit handlers and buffered output that
        // the fork copied from the test process.
        _exit(126);
    }
    // The parent's copy of the write end has to go, or read would never report end of file.
    close(err_pipe[1]);
    // Wine's server may keep the pipe open after the program has ended, so
    // the end is the program's, looked for between reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pollfd fd = {err_pipe[0], POLLIN, 0};
    int status = 0;
    bool ended = false;
    // Each turn asks once whether the program has ended, then reads what is there. While it runs,
    // poll waits up to 20 ms, so the loop does not spin; once it has ended the wait is 0, which
    // collects what is already in the pipe and stops without waiting for others to close it.
    while (!ended) {
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.timed_out = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
        while (poll(&fd, 1, ended ? 0 : 20) > 0) {
            char buffer[4096];
            const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
            // At end of file poll would report the closed pipe at once every time; with a negative
            // descriptor it ignores the entry and simply times out.
            if (n <= 0) {
                fd.fd = -1;  // poll only waits from now on
                break;
            }
            outcome.err.append(buffer, static_cast<size_t>(n));
        }
    }
    close(err_pipe[0]);
    // Death by signal is given as a shell gives it: a run killed at the limit by SIGKILL, signal
    // 9, comes out as 128 + 9 = 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// What Wine calls a Unix path.
std::string windows_path(const fs::path& path) {
    // Wine maps drive Z: to the Unix root by default, so /tmp/x/engine.exe becomes
    // Z:\tmp\x\engine.exe.
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// Lists entries directly in DIR whose names start with .deusf- or .DOOM2-. The tests compare the
// list with an empty one, so a failure prints the names left behind.
std::vector<std::string> private_directories(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(".deusf-", 0) == 0 || name.rfind(".DOOM2-", 0) == 0) found.push_back(name);
    }
    return found;
}

class WineAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/wine_adapters.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The package's layout: balemire.exe's folder, the adapters in a
        // folder of their own in it.
        fs::create_directories(adapters_());
        for (const char* adapter : {"deusf.exe", "DOOM2.exe"})
            fs::copy_file(fs::path(WINDOWS_PROGRAMS) / "adapters" / adapter, adapters_() / adapter);
        fs::create_directory(game_());
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing and failing a test that has
        // passed.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path game_() const { return root_ / "game"; }
    fs::path adapters_() const { return root_ / "balemire" / "adapters"; }

    // The adapter starts in game_(), so BALEM_fx.wad and ENGINE.LOG are looked for there
    // afterwards.
    Outcome run_adapter(const std::string& adapter, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> line = {WINE_PROGRAM, (adapters_() / adapter).string()};
        line.insert(line.end(), args.begin(), args.end());
        return run(line, game_(), env);
    }
    // The name given to the copy matters: the engine's log is expected to begin with it, which
    // tells the tests which copy ran.
    void add_engine(const fs::path& path) {
        fs::copy_file(fs::path(WINDOWS_PROGRAMS) / "stand_in_engine.exe", path);
    }

    fs::path root_;
};

TEST_F(WineAdapters, DeusfBuildsWhatTheLinuxDeusfBuildsWithDeutex) {
    if (!fs::exists(freedoom2_wad) || (!fs::exists("/usr/games/deutex") && !fs::exists("/usr/bin/deutex")))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    const fs::path linux_game = root_ / "linux";
    ASSERT_EQ(run({"/bin/bash", BALEMIRE_SOURCE_DIR "/demo/assemble", linux_game.string()}, root_,
                  {{"PATH", "/usr/games:/usr/bin:/bin"}}).status, 0);
    // The inputs are copied before the Linux deusf runs, so its BALEM_fx.wad is not carried over
    // and the file read below is not simply the Linux one.
    for (const auto& item : fs::directory_iterator(linux_game))
        fs::copy(item.path(), game_() / item.path().filename(), fs::copy_options::copy_symlinks);
    const Outcome on_linux = run({BALEMIRE_DEUSF, "-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"},
                                 linux_game, {{"PATH", "/usr/games:/usr/bin:/bin"}});
    ASSERT_EQ(on_linux.status, 0) << on_linux.err;

    const Outcome on_windows = run_adapter("deusf.exe", deusf_line);

    ASSERT_EQ(on_windows.status, 0) << on_windows.err;
    const std::string built = read_file(game_() / "BALEM_fx.wad");
    // Two empty or nearly empty files would also compare equal, so the size is checked first.
    EXPECT_GT(built.size(), 12u);
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both binary files.
    EXPECT_TRUE(built == read_file(linux_game / "BALEM_fx.wad"))
        << "deusf.exe built " << built.size() << " bytes, DeuTex "
        << fs::file_size(linux_game / "BALEM_fx.wad");
    EXPECT_EQ(private_directories(game_()), std::vector<std::string>{});
}

// --- deusf.exe against someone who may rename what is in the game directory ----

// Windows keeps the held private folder from being renamed; Wine keeps it so
// only from Windows programs. A program of the system Wine runs on (here as
// nobody, in a game directory everybody may write) renames the folder aside
// at a moment the case names and puts a link to a directory of its own in
// its place, in which BALEM_fx.wad is a link to a file in a directory of
// root's. Nothing outside is written or removed and nothing of deusf.exe's
// is left; what else must hold depends on when the swap came, as that
// program saw it (as for the Linux deusf).
class WineDeusfSwapped : public WineAdapters, public ::testing::WithParamInterface<const char*> {};

TEST_P(WineDeusfSwapped, NothingIsMadeOutsideAndNothingIsLeft) {
    if (!fs::exists(freedoom2_wad)) GTEST_SKIP() << "needs freedoom (scripts/setup-demo-deps)";
    const bool root = geteuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv here";
    fs::create_symlink(freedoom2_wad, game_() / "DOOM2.WAD");
    write_file(game_() / "BSPRITES.WAD", make_wad("PWAD", {{"S_START", ""}, {"BALMA0", "sprite"},
                                                          {"S_END", ""}}));
    const fs::path outside = root_ / "outside", theirs = root_ / "theirs";
    fs::create_directory(outside);
    fs::permissions(outside, fs::perms::owner_all);
    write_file(outside / "kept", "root's own file\n");
    fs::create_directory(theirs);
    fs::create_symlink(outside / "kept", theirs / "BALEM_fx.wad");
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(game_(), fs::perms::all);
    if (root && (lchown((theirs / "BALEM_fx.wad").c_str(), 65534, 65534) != 0 ||
                 chown(theirs.c_str(), 65534, 65534) != 0))
        FAIL() << "chown: " << std::strerror(errno);

    // The other user's watch, set before deusf.exe starts.
    int said_pipe[2];
    ASSERT_EQ(pipe(said_pipe), 0);
    const pid_t other = fork();
    if (other == 0) {
        dup2(said_pipe[1], 1);
        if (root)
            execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  SWAP_PRIVATE_DIRECTORY, game_().c_str(), GetParam(), theirs.c_str(), nullptr);
        else
            execl(SWAP_PRIVATE_DIRECTORY, SWAP_PRIVATE_DIRECTORY, game_().c_str(), GetParam(),
                  theirs.c_str(), nullptr);
        _exit(127);
    }
    close(said_pipe[1]);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (said.find("watching") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready = {said_pipe[0], POLLIN, 0};
        char buffer[256];
        if (poll(&ready, 1, 100) > 0) {
            const ssize_t got = read(said_pipe[0], buffer, sizeof buffer);
            if (got <= 0) break;
            said.append(buffer, static_cast<size_t>(got));
        }
    }
    ASSERT_NE(said.find("watching"), std::string::npos) << said;

    const Outcome outcome = run_adapter("deusf.exe", deusf_line);
    int other_status = 0;
    waitpid(other, &other_status, 0);
    for (char buffer[256];;) {
        const ssize_t got = read(said_pipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        said.append(buffer, static_cast<size_t>(got));
    }
    close(said_pipe[0]);

    EXPECT_EQ(read_file(outside / "kept"), "root's own file\n") << "written outside\n" << said;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1)
        << "made or removed outside the game directory\n" << said << outcome.err;
    const bool swapped = said.find("swapped") != std::string::npos;
    const bool after_build = said.find("after the build was in place") != std::string::npos;
    ASSERT_TRUE(swapped || said.find("missed") != std::string::npos) << said;
    // A rename between Wine's mkdir and its open, before the link is in
    // place, leaves deusf.exe no folder: it makes another, and the one moved
    // aside stays, empty, as deusf.exe never held it.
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
        if (fs::is_symlink(built) && fs::is_empty(theirs)) {
            // The swap came between deusf.exe's last look and its rename,
            // which Wine does by name: it moved the other user's own link
            // from their directory. It still leads to root's file, unwritten.
            EXPECT_EQ(fs::read_symlink(built), outside / "kept");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(built))) << said << outcome.err;
            EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1)
                << "made in the other user's directory";
        }
    } else {
        EXPECT_EQ(outcome.status, 0) << said << outcome.err;
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(built))) << said;
        EXPECT_EQ(read_file(built).substr(0, 4), "PWAD");
        EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1)
            << "made in the other user's directory";
    }
    // As on Linux, only a folder swapped before deusf.exe held it is left,
    // empty, where the other program put it.
    const bool before_held =
        gone_before_held || outcome.err.find("as soon as it was made") != std::string::npos;
    for (const auto& item : fs::directory_iterator(game_())) {
        const std::string name = item.path().filename().string();
        if (name.rfind(".deusf-", 0) != 0 || item.is_symlink()) continue;
        EXPECT_TRUE(before_held && fs::is_empty(item.path()))
            << name << ": a folder of deusf.exe's was left\n" << said << outcome.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Inotify, WineDeusfSwapped, ::testing::Values("0", "500", "3000", "built"),
                         [](const auto& info) {
                             const std::string when = info.param;
                             return when == "built" ? std::string("OnceBuilt") : "After" + when + "us";
                         });

// --- What the adapters refuse, with a message and a status -------------------

struct RefusalCase {
    const char* name;
    const char* adapter;
    std::map<std::string, std::string> files;  // "" content: the file is absent
    std::map<std::string, std::string> env;
    int status;
    const char* message;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WineAdapterRefusal : public WineAdapters,
                           public ::testing::WithParamInterface<RefusalCase> {};

const std::string whole_iwad = make_wad("IWAD", {{"PLAYPAL", std::string(768, '\1')}});
const std::string whole_pwad = make_wad("PWAD", {{"BALMA0", "sprite"}});
// A WAD has a 12-byte header and 16-byte directory entries, so 14 bytes start like a WAD but
// cannot hold even one entry.
const std::string cut_wad = whole_pwad.substr(0, 14);

TEST_P(WineAdapterRefusal, SaysWhatIsWrongAndBuildsOrRunsNothing) {
    const RefusalCase& c = GetParam();
    // The content "EMPTY" stands for a file of zero bytes, since "" already means no file.
    for (const auto& [name, content] : c.files)
        if (!content.empty()) write_file(game_() / name, content == "EMPTY" ? "" : content);
    std::map<std::string, std::string> env = c.env;
    // count comes first because operator[] would add an empty BALEMIRE_ENGINE to cases that set
    // none. The value "ENGINE" is a placeholder: the real path is known only once the scratch
    // directory exists.
    if (env.count("BALEMIRE_ENGINE") && env["BALEMIRE_ENGINE"] == "ENGINE") {
        add_engine(root_ / "engine.exe");
        env["BALEMIRE_ENGINE"] = windows_path(root_ / "engine.exe");
    }

    // The first letter tells the adapters apart, case included: 'd' for deusf.exe, 'D' for
    // DOOM2.exe.
    const Outcome outcome = run_adapter(c.adapter, c.adapter[0] == 'd' ? deusf_line : doom2_line, env);

    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(game_() / "BALEM_fx.wad") && c.adapter[0] == 'd');
    EXPECT_FALSE(fs::exists(game_() / "ENGINE.LOG")) << "the engine ran";
    EXPECT_EQ(private_directories(game_()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineAdapterRefusal,
    ::testing::Values(
        RefusalCase{"DeusfIwadMissing", "deusf.exe", {{"BSPRITES.WAD", whole_pwad}}, {}, 2,
                    "no DOOM2.WAD"},
        RefusalCase{"DeusfIwadCutShort", "deusf.exe",
                    {{"DOOM2.WAD", cut_wad}, {"BSPRITES.WAD", whole_pwad}}, {}, 2,
                    "DOOM2.WAD is not a whole WAD"},
        RefusalCase{"DeusfAddonMissing", "deusf.exe", {{"DOOM2.WAD", whole_iwad}}, {}, 2,
                    "bsprites.wad: no such file"},
        RefusalCase{"DeusfAddonEmpty", "deusf.exe",
                    {{"DOOM2.WAD", whole_iwad}, {"BSPRITES.WAD", "EMPTY"}}, {}, 2,
                    "bsprites.wad is not a whole WAD"},  // the name as given: Windows ignores case
        RefusalCase{"Doom2NoEngine", "DOOM2.exe",
                    {{"DOOM2.WAD", whole_iwad}, {"BALEM_FX.WAD", whole_pwad}, {"BALEMIRE.WAD", whole_pwad}},
                    {}, 127,
                    "no DOOM engine found: none of chocolate-doom.exe, crispy-doom.exe, dsda-doom.exe, "
                    "gzdoom.exe, prboom-plus.exe on PATH, beside the adapters or beside balemire.exe "
                    "(install one, e.g. Chocolate Doom, with its DLLs in its own folder, and put that "
                    "folder on PATH or set BALEMIRE_ENGINE to its .exe)"},
        // A path is not looked for on PATH: the message says what is not there.
        RefusalCase{"Doom2ChosenEnginePathMissing", "DOOM2.exe",
                    {{"DOOM2.WAD", whole_iwad}, {"BALEM_FX.WAD", whole_pwad}, {"BALEMIRE.WAD", whole_pwad}},
                    {{"BALEMIRE_ENGINE", "C:\\no\\such\\engine.exe"}}, 127,
                    "BALEMIRE_ENGINE is C:\\no\\such\\engine.exe, and no such program file exists\r\n"},
        RefusalCase{"Doom2ChosenEngineNameMissing", "DOOM2.exe",
                    {{"DOOM2.WAD", whole_iwad}, {"BALEM_FX.WAD", whole_pwad}, {"BALEMIRE.WAD", whole_pwad}},
                    {{"BALEMIRE_ENGINE", "no-such-engine.exe"}}, 127,
                    "BALEMIRE_ENGINE is no-such-engine.exe, and no such program is on PATH, beside the "
                    "adapters or beside balemire.exe"},
        RefusalCase{"Doom2IwadMissing", "DOOM2.exe",
                    {{"BALEM_FX.WAD", whole_pwad}, {"BALEMIRE.WAD", whole_pwad}},
                    {{"BALEMIRE_ENGINE", "ENGINE"}}, 2, "no DOOM2.WAD"},
        RefusalCase{"Doom2AddonMissing", "DOOM2.exe",
                    {{"DOOM2.WAD", whole_iwad}, {"BALEMIRE.WAD", whole_pwad}},
                    {{"BALEMIRE_ENGINE", "ENGINE"}}, 2, "BALEM_FX.WAD: no such file"},
        RefusalCase{"Doom2AddonEmpty", "DOOM2.exe",
                    {{"DOOM2.WAD", whole_iwad}, {"BALEM_FX.WAD", "EMPTY"}, {"BALEMIRE.WAD", whole_pwad}},
                    {{"BALEMIRE_ENGINE", "ENGINE"}}, 2, "BALEM_FX.WAD is not a whole WAD"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Which engine DOOM2.exe runs, with what ------------------------------------

struct EngineCase {
    const char* name;
    std::vector<std::string> beside_the_launcher;  // engines in balemire.exe's folder
    bool chosen_by_variable;                       // BALEMIRE_ENGINE names my-engine.exe
    const char* runs;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class WineDoom2Engine : public WineAdapters, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(WineDoom2Engine, RunsTheEngineWithTheIwadAndTheFilesAndGivesBackItsStatus) {
    const EngineCase& c = GetParam();
    for (const std::string& engine : c.beside_the_launcher) add_engine(root_ / "balemire" / engine);
    // Status 3 differs from success and from the adapters' own 2 and 127, so it can only have come
    // through from the engine.
    std::map<std::string, std::string> env = {{"STAND_IN_ENGINE_STATUS", "3"}};
    if (c.chosen_by_variable) {
        add_engine(root_ / "my-engine.exe");
        env["BALEMIRE_ENGINE"] = windows_path(root_ / "my-engine.exe");
    }
    write_file(game_() / "DOOM2.WAD", whole_iwad);
    write_file(game_() / "BALEM_FX.WAD", whole_pwad);
    write_file(game_() / "BALEMIRE.WAD", whole_pwad);

    const Outcome outcome = run_adapter("DOOM2.exe", doom2_line, env);

    EXPECT_EQ(outcome.status, 3) << "the engine's status\n" << outcome.err;
    // The expected load lines are computed from the same files, in load order: the IWAD, then the
    // two add-ons.
    std::string loaded;
    for (const char* name : {"DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"})
        loaded += engine_load_line(name, (game_() / name).string()) + "\n";
    // Comparing the whole log fixes the order too: the engine's name, the -iwad pair that
    // DOOM2.exe puts in front, its own arguments unchanged, then the loads.
    EXPECT_EQ(read_file(game_() / "ENGINE.LOG"),
              std::string(c.runs) + "\n-iwad\nDOOM2.WAD\n-FILE\nBALEM_FX.WAD\nBALEMIRE.WAD\n" + loaded);
}

// The first two cases name prboom-plus.exe first yet expect the other engine, so the order of
// copying cannot explain the choice. In the last, my-engine.exe lies outside the launcher's folder
// and still wins over chocolate-doom.exe inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WineDoom2Engine,
    ::testing::Values(
        EngineCase{"FirstOfTheListBesideTheLauncher", {"prboom-plus.exe", "crispy-doom.exe"}, false,
                   "crispy-doom.exe"},
        EngineCase{"GzdoomBeforePrboom", {"prboom-plus.exe", "gzdoom.exe"}, false, "gzdoom.exe"},
        EngineCase{"TheVariableWins", {"chocolate-doom.exe"}, true, "my-engine.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
