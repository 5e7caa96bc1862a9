// Tests of the host adapters tools/host/deusf and tools/host/DOOM2.
//
// Each test lays out a game directory in a temporary directory and runs an
// adapter there with an environment of its own: PATH holds stand-in programs
// that record how they were called, and BALEMIRE_SEARCH_DIRS replaces the
// system's /usr/games. The last tests run the real DeuTex and Chocolate Doom
// on Freedoom when they are installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

namespace fs = std::filesystem;

namespace {

const fs::path host_tools = BALEMIRE_HOST_TOOLS;
const char* const freedoom2_wad = "/usr/share/games/doom/freedoom2.wad";

using Environment = std::map<std::string, std::string>;

struct Outcome {
    int status = -1;  // exit code, or 128 + signal
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs PROGRAM with ARGS in directory CWD with exactly the environment ENV,
// standard input from /dev/null, and collects its output. A program still
// running after TIMEOUT is killed.
Outcome run(const fs::path& program, const std::vector<std::string>& args,
            const Environment& env, const fs::path& cwd,
            std::chrono::seconds timeout = std::chrono::seconds(30)) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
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
    Outcome outcome;
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_fds = 2;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            kill(pid, SIGKILL);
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
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                            : 128 + WTERMSIG(wait_status);
    return outcome;
}

void write_file(const fs::path& path, const std::string& content,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, perms);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

// A stand-in for deutex or an engine: it writes how it was called to
// $STUB_RECORD, one "key=value" a line (each argument as "arg=..."), and
// exits with $STUB_STATUS.
const char* const stub_script = R"sh(#!/bin/sh
{
    printf 'program=%s\n' "${0##*/}"
    printf 'cwd=%s\n' "$(pwd)"
    printf 'cwd_entries=%s\n' "$(echo *)"
    printf 'SDL_VIDEODRIVER=%s\n' "${SDL_VIDEODRIVER-unset}"
    printf 'SDL_AUDIODRIVER=%s\n' "${SDL_AUDIODRIVER-unset}"
    previous=
    for a in "$@"; do
        printf 'arg=%s\n' "$a"
        if [ "$previous" = -doom2 ]; then
            printf 'iwad_link=%s\n' "$(readlink "$a/doom2.wad")"
        fi
        previous=$a
    done
} > "$STUB_RECORD"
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
        char pattern[] = "/tmp/adapters_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
        root_ = pattern;
        for (const auto& dir : {game_(), bin_(), search_(), base_(), home_(), tmp_()})
            fs::create_directory(dir);
        // The few system commands the adapters and the stubs call.
        for (const char* tool : {"mktemp", "ln", "rm", "readlink"}) {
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
    void add_game_file(const std::string& name, const std::string& content = "PWAD") {
        write_file(game_() / name, content);
    }

    Outcome run_adapter(const std::string& adapter, const std::vector<std::string>& args,
                        const Environment& env) {
        return run(host_tools / adapter, args, env, game_());
    }
    Outcome run_adapter(const std::string& adapter, const std::vector<std::string>& args) {
        return run_adapter(adapter, args, environment());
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

    fs::path root_;
};

const std::vector<std::string> deusf_line = {"-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"};
const std::vector<std::string> doom2_line = {"-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"};

// --- Failures: a clear message and a non-zero status, nothing run ---------

struct FailureCase {
    const char* name;
    const char* adapter;
    bool tool_installed;            // a stub deutex / chocolate-doom in the search dir
    std::vector<const char*> files;  // in the game directory
    int status;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AdapterFailure : public AdapterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AdapterFailure, ExplainsOnStandardErrorAndRunsNothing) {
    const FailureCase& c = GetParam();
    bool deusf = std::string(c.adapter) == "deusf";
    if (c.tool_installed) add_stub(search_(), deusf ? "deutex" : "chocolate-doom");
    for (const char* file : c.files) add_game_file(file);

    Outcome outcome = run_adapter(c.adapter, deusf ? deusf_line : doom2_line);

    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(record().exists) << "the tool ran although the adapter failed";
    EXPECT_TRUE(fs::is_empty(tmp_())) << "left files in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterFailure,
    ::testing::Values(
        FailureCase{"DeutexMissing", "deusf", false, {"DOOM2.WAD", "BSPRITES.WAD"}, 127,
                    "DeuTex is not installed"},
        FailureCase{"DeusfIwadMissing", "deusf", true, {"BSPRITES.WAD", "DOOM.WAD"}, 2,
                    "no DOOM2.WAD"},
        FailureCase{"DeusfInputMissing", "deusf", true, {"DOOM2.WAD", "BSPRITES.TXT"}, 2,
                    "bsprites.wad: no such file"},
        FailureCase{"EngineMissing", "DOOM2", false,
                    {"DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"}, 127, "no DOOM engine found"},
        FailureCase{"Doom2IwadMissing", "DOOM2", true, {"BALEM_FX.WAD", "BALEMIRE.WAD"}, 2,
                    "no DOOM2.WAD"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- deusf: what DeuTex gets ------------------------------------------------

struct DeusfCase {
    const char* name;
    std::vector<const char*> files;  // in the game directory
    const char* iwad;                // the file the IWAD link must point to
    const char* input;               // the file deutex must read
};

void PrintTo(const DeusfCase& c, std::ostream* os) { *os << c.name; }

class DeusfResolution : public AdapterTest, public ::testing::WithParamInterface<DeusfCase> {};

TEST_P(DeusfResolution, GivesDeutexTheIwadAndTheExistingFiles) {
    const DeusfCase& c = GetParam();
    add_stub(bin_(), "deutex");
    for (const char* file : c.files) add_game_file(file);

    Outcome outcome = run_adapter("deusf", deusf_line);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Record r = record();
    ASSERT_TRUE(r.exists);
    const std::string game = game_().string();
    // The IWAD is passed as a directory holding only doom2.wad, which DeuTex
    // also works in, so no other IWAD of the game directory can get in.
    ASSERT_GE(r.args.size(), 4u);
    EXPECT_EQ(r.args[0], "-doom2");
    EXPECT_EQ(r.args[1], r.values["cwd"]);
    EXPECT_NE(r.values["cwd"], game);
    EXPECT_EQ(r.values["cwd_entries"], "doom2.wad");
    EXPECT_EQ(r.values["iwad_link"], game + "/" + c.iwad);
    std::vector<std::string> rest(r.args.begin() + 2, r.args.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"-dir", game, "-sprite", "-add",
                                              game + "/" + c.input, game + "/BALEM_fx.wad"}));
    EXPECT_TRUE(fs::is_empty(tmp_())) << "the working directory was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeusfResolution,
    ::testing::Values(
        DeusfCase{"UpperCase", {"DOOM2.WAD", "BSPRITES.WAD"}, "DOOM2.WAD", "BSPRITES.WAD"},
        DeusfCase{"LowerCase", {"doom2.wad", "bsprites.wad"}, "doom2.wad", "bsprites.wad"},
        DeusfCase{"MixedCase", {"Doom2.Wad", "BSprites.Wad"}, "Doom2.Wad", "BSprites.Wad"},
        DeusfCase{"ExactNameFirst",
                  {"DOOM2.WAD", "BSPRITES.WAD", "bsprites.wad"}, "DOOM2.WAD", "bsprites.wad"},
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

    Outcome outcome = run_adapter("deusf", deusf_line, env);

    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(record().values["program"], "deutex");
    EXPECT_TRUE(fs::is_empty(tmp_()));
}

// --- DOOM2: which engine, with what ----------------------------------------

struct EngineCase {
    const char* name;
    std::vector<const char*> on_path;
    std::vector<const char*> in_search_dirs;
    const char* chosen;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class Doom2Engine : public AdapterTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(Doom2Engine, PrefersChocolateCrispyPrboomGzdoom) {
    const EngineCase& c = GetParam();
    for (const char* engine : c.on_path) add_stub(bin_(), engine);
    for (const char* engine : c.in_search_dirs) add_stub(search_(), engine);
    add_game_file("DOOM2.WAD");

    Outcome outcome = run_adapter("DOOM2", doom2_line);

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(record().values["program"], c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Doom2Engine,
    ::testing::Values(
        EngineCase{"AllFour", {"gzdoom", "prboom-plus", "crispy-doom", "chocolate-doom"}, {},
                   "chocolate-doom"},
        EngineCase{"PreferenceBeforePlace", {"prboom-plus"}, {"chocolate-doom"},
                   "chocolate-doom"},
        EngineCase{"Crispy", {"gzdoom"}, {"crispy-doom", "prboom-plus"}, "crispy-doom"},
        EngineCase{"Prboom", {"gzdoom", "prboom-plus"}, {}, "prboom-plus"},
        EngineCase{"GzdoomOnly", {}, {"gzdoom"}, "gzdoom"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> display;  // DISPLAY / WAYLAND_DISPLAY
    bool headless;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class Doom2Display : public AdapterTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(Doom2Display, RunsATimedDemoOnDummyDriversOnlyWithoutADisplay) {
    const DisplayCase& c = GetParam();
    add_stub(bin_(), "chocolate-doom");
    add_game_file("Doom2.Wad");
    add_game_file("balem_fx.wad");
    add_game_file("Balemire.Wad");
    Environment env = environment();
    env.insert(c.display.begin(), c.display.end());

    Outcome outcome = run_adapter("DOOM2", doom2_line, env);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Record r = record();
    std::vector<std::string> expected = {"-iwad", "Doom2.Wad", "-FILE", "balem_fx.wad",
                                         "Balemire.Wad"};
    if (c.headless) {
        expected.insert(expected.end(), {"-nosound", "-nomusic", "-timedemo", "demo1", "-nodraw"});
    }
    EXPECT_EQ(r.args, expected);
    EXPECT_EQ(r.values["cwd"], game_().string());
    const char* driver = c.headless ? "dummy" : "unset";
    EXPECT_EQ(r.values["SDL_VIDEODRIVER"], driver);
    EXPECT_EQ(r.values["SDL_AUDIODRIVER"], driver);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Doom2Display,
    ::testing::Values(DisplayCase{"NoDisplay", {}, true},
                      DisplayCase{"EmptyDisplays", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
                      DisplayCase{"X11", {{"DISPLAY", ":0"}}, false},
                      DisplayCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterTest, Doom2PassesUnknownFilesAsGivenAndTheEngineStatusThrough) {
    add_stub(search_(), "chocolate-doom");
    add_game_file("DOOM2.WAD");
    add_game_file("BALEMIRE.WAD");
    Environment env = environment();
    env["DISPLAY"] = ":0";
    env["STUB_STATUS"] = "7";

    Outcome outcome = run_adapter("DOOM2", {"-file", "Missing.wad", "balemire.wad", "-warp", "1"},
                                  env);

    EXPECT_EQ(outcome.status, 7) << outcome.err;
    EXPECT_EQ(record().args, (std::vector<std::string>{"-iwad", "DOOM2.WAD", "-file", "Missing.wad",
                                                       "BALEMIRE.WAD", "-warp", "1"}));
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
    Outcome outcome = run_adapter("deusf", deusf_line, real_environment(deutex_));

    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    std::string wad = read_file(game_() / "BALEM_fx.wad");
    ASSERT_GE(wad.size(), 4u);
    EXPECT_EQ(wad.substr(0, 4), "PWAD");
    std::vector<std::string> lumps = wad_lumps(wad);
    for (const char* lump : {"BLMTEST", "BLMTA0", "PLAYA1"}) {
        EXPECT_NE(std::find(lumps.begin(), lumps.end(), lump), lumps.end()) << lump;
    }
    EXPECT_GT(wad.size(), 1000000u) << "the IWAD's sprites and flats are missing";
}

TEST_F(RealTools, Doom2RunsChocolateDoomHeadlessUntilTheDemoEnds) {
    fs::path engine = find_installed("chocolate-doom");
    if (engine.empty()) GTEST_SKIP() << "chocolate-doom is not installed";
    ASSERT_EQ(run_adapter("deusf", deusf_line, real_environment(deutex_)).status, 0);

    Outcome outcome = run(host_tools / "DOOM2", {"-FILE", "BALEM_FX.WAD", "bsprites.wad"},
                          real_environment(engine), game_(), std::chrono::seconds(120));

    ASSERT_FALSE(outcome.timed_out) << outcome.out << outcome.err;
    for (const char* line : {" adding DOOM2.WAD\n", " adding BALEM_fx.wad\n",
                             " adding BSPRITES.WAD\n"}) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n" << outcome.out;
    }
    // Chocolate Doom ends a timed demo, as Doom did, with this report.
    EXPECT_NE((outcome.out + outcome.err).find("gametics in"), std::string::npos)
        << outcome.out << outcome.err;
}

}  // namespace
