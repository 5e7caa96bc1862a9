// The whole thing for real: the launcher in a pseudo-terminal on a demo game
// directory, with the host adapters as deusf and DOOM2, the real DeuTex and a
// real DOOM engine (headless, a timed demo that ends by itself) on Freedoom.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using namespace std::chrono_literals;
using expected::exit_line;
using expected::press_key;
using screen_reading::cells;
using screen_reading::exited_with;
using screen_reading::panel;
using screen_reading::read_file;

// Asks the shell, with /usr/games put ahead of PATH, and takes exit status 0 as found. A name with
// a slash in it, such as /usr/bin/deutex, is checked as that path alone, without a search.
bool have_program(const std::string& name) {
    std::string command = "PATH=/usr/games:$PATH command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Lets its tests share one assembled game directory, into which the launcher's runs write
// BALEM_fx.wad and NULL. Each test has to remove what it left there: with BALEM_fx.wad still in
// place the launcher starts the game at once, and a test that waits for the build and its key
// would wait in vain.
class Demo : public ::testing::Test {
  protected:
    // One demo directory for the whole suite: building its WADs takes DeuTex
    // a moment.
    static void SetUpTestSuite() {
        // Returning here leaves directory_ empty, which SetUp turns into a skip. A failed assembly
        // is told apart from that: directory_ is set but assembled_ stays false, and the tests
        // fail with the log.
        if (!have_program("deutex") || !have_program("chocolate-doom")) return;
        char pattern[] = "/tmp/balemire-demo-XXXXXX";
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array.
        if (mkdtemp(pattern) == nullptr) return;
        directory_ = pattern;
        // The log lies beside the directory, not in it, so it is no part of the game directory and
        // TearDownTestSuite has to remove it separately.
        std::string command = std::string(BALEMIRE_SOURCE_DIR "/demo/assemble '") + directory_ +
                              "' >'" + directory_ + ".log' 2>&1";
        assembled_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        if (directory_.empty()) return;
        for (const std::string& path : {directory_, directory_ + ".log"}) {
            const std::string problem = harness::remove_all_below(path);
            // ADD_FAILURE does not leave the function, so the log is still removed when the
            // directory could not be.
            if (!problem.empty()) ADD_FAILURE() << problem;
        }
    }
    void SetUp() override {
        // The skip has to come first, since assembled_ is false as well when nothing was
        // assembled, and the assertion would report a failure.
        if (directory_.empty()) GTEST_SKIP() << "deutex or chocolate-doom is not installed";
        ASSERT_TRUE(assembled_) << read_file(directory_ + ".log");
    }

    static harness::Options options() {
        harness::Options o;
        o.program = BALEMIRE_BINARY;
        o.directory = directory_;
        // PATH has to stay the second entry, because the test without DeuTex replaces set_env[1].
        o.set_env = {{"LC_ALL", "C.UTF-8"},
                     {"PATH", BALEMIRE_ADAPTERS_DIR ":/usr/bin:/bin:/usr/games"}};
        o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "BALEMIRE_SEARCH_DIRS"};
        return o;
    }
    static std::string path(const std::string& name) { return directory_ + "/" + name; }

    static std::string directory_;
    static bool assembled_;
};

std::string Demo::directory_;
bool Demo::assembled_ = false;

// The engine prints its log from row 21 down and scrolls the terminal: the
// exit line stands alone on the row under the log, whose last line is
// whole, and the cursor waits on the row under the exit line.
void expect_exit_line_under_the_engines_log(const harness::Session& s) {
    const std::string& output = s.output();
    const size_t exit_at = output.rfind(exit_line);
    ASSERT_NE(exit_at, std::string::npos) << s.describe();
    // The log's last line: the last that holds text between the launcher's
    // hand-over before the game (the cursor to row 21) and its question
    // where the cursor is, without the colours reset between them.
    const size_t asked = output.rfind("\x1b[6n", exit_at);
    const size_t game = output.rfind("\x1b[21;1H", asked);
    ASSERT_NE(asked, std::string::npos) << s.describe();
    ASSERT_NE(game, std::string::npos) << s.describe();
    std::string last_line;
    std::string line;
    for (size_t i = game + 8; i < asked; ++i) {
        if (output.compare(i, 4, "\x1b[0m") == 0) {
            i += 3;
        } else if (output[i] == '\n') {
            if (line.find_first_not_of(" \r") != std::string::npos) last_line = line;
            line.clear();
        } else if (output[i] != '\r') {
            line += output[i];
        }
    }
    if (line.find_first_not_of(' ') != std::string::npos) last_line = line;
    ASSERT_FALSE(last_line.empty()) << "the engine printed nothing\n" << s.describe();
    int exit_row = 0;
    for (int row = 1; row <= s.rows(); ++row)
        if (s.row_text(row).find(exit_line) != std::string::npos) exit_row = row;
    ASSERT_GT(exit_row, 1) << s.describe();
    EXPECT_EQ(s.row_text(exit_row), std::string(9, ' ') + exit_line + std::string(s.columns() - 46, ' '))
        << "alone on its row\n" << s.describe();
    // The engine ends its log with an empty line: the exit line takes the
    // row under it.
    int log_row = exit_row - 1;
    while (log_row > 1 && s.row_text(log_row).find_first_not_of(' ') == std::string::npos)
        --log_row;
    EXPECT_EQ(s.row_text(log_row).substr(0, last_line.size()), last_line)
        << "the log's last line, whole, above\n" << s.describe();
    EXPECT_GE(log_row, exit_row - 2) << "at most the log's empty last line between";
    EXPECT_EQ(s.cursor_row(), exit_row + 1);
    EXPECT_EQ(s.cursor_column(), 1);
}

TEST_F(Demo, AFirstRunBuildsTheDataFileAndALaterRunPlaysAtOnce) {
    harness::Session first(options());
    first.start();
    ASSERT_TRUE(first.wait_until(screen_reading::waits_for_a_key, 120s)) << first.describe();
    EXPECT_EQ(read_file(path("BALEM_fx.wad")).substr(0, 4), "PWAD");
    first.send(" ");
    int status = first.wait_exit(180s);
    EXPECT_TRUE(exited_with(status, 0)) << first.describe();
    const std::string& played = first.output();
    EXPECT_NE(played.find("adding BALEM_fx.wad"), std::string::npos) << played;
    EXPECT_NE(played.find("adding BALEMIRE.WAD"), std::string::npos);
    expect_exit_line_under_the_engines_log(first);

    struct stat built;
    ASSERT_EQ(stat(path("BALEM_fx.wad").c_str(), &built), 0);
    EXPECT_GT(built.st_size, 1000000) << "the IWAD's sprites and flats are in it";

    harness::Session later(options());
    later.start();
    status = later.wait_exit(180s);
    EXPECT_TRUE(exited_with(status, 0)) << later.describe();
    EXPECT_EQ(later.output().find("Installing SPRITES"), std::string::npos);
    EXPECT_NE(later.output().find("Attempting to start the BALEMIRE..."), std::string::npos);
    EXPECT_NE(later.output().find("adding BALEM_fx.wad"), std::string::npos);
    EXPECT_NE(later.output().find("adding BALEMIRE.WAD"), std::string::npos);
    expect_exit_line_under_the_engines_log(later);
    struct stat again;
    ASSERT_EQ(stat(path("BALEM_fx.wad").c_str(), &again), 0);
    EXPECT_EQ(again.st_mtime, built.st_mtime) << "not built twice";
    EXPECT_EQ(again.st_size, built.st_size);

    std::string reset = "rm -f '" + path("BALEM_fx.wad") + "' '" + path("NULL") + "'";
    ASSERT_EQ(std::system(reset.c_str()), 0);
}

// scripts/run on a game directory of one's own, from a shell whose PATH
// knows nothing of the adapters: it puts them there itself.
TEST_F(Demo, TheRunScriptPlaysInAGameDirectoryOfOnesOwn) {
    harness::Options o = options();
    o.program = BALEMIRE_SOURCE_DIR "/scripts/run";
    o.args = {directory_};
    // The script is given the game directory as its argument, so the one set by options() is
    // cleared.
    o.directory = "";
    o.set_env = {{"LC_ALL", "C.UTF-8"},
                 {"PATH", "/usr/bin:/bin"},
                 {"BALEMIRE_BUILD", BUILD_DIRECTORY}};
    harness::Session s(o);
    s.start();
    ASSERT_TRUE(s.wait_until(screen_reading::waits_for_a_key, 180s)) << s.describe();
    EXPECT_EQ(read_file(path("BALEM_fx.wad")).substr(0, 4), "PWAD");
    s.send(" ");
    EXPECT_TRUE(exited_with(s.wait_exit(180s), 0)) << s.describe();
    // Shells say "not found" of a command they cannot find, so this catches an adapter missing
    // from the PATH that the script sets up.
    EXPECT_EQ(s.output().find("not found"), std::string::npos) << s.output();
    EXPECT_NE(s.output().find("adding BALEM_fx.wad"), std::string::npos) << s.output();
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line) << s.describe();
    std::remove(path("BALEM_fx.wad").c_str());
    std::remove(path("NULL").c_str());
}

TEST_F(Demo, WithoutDeutexTheLauncherShowsTheSpriteToolsPanel) {
    harness::Options o = options();
    // The adapters without DeuTex: /usr/games is neither searched nor on PATH.
    o.set_env[1] = {"PATH", BALEMIRE_ADAPTERS_DIR ":/usr/bin:/bin"};
    o.set_env.push_back({"BALEMIRE_SEARCH_DIRS", ""});
    o.stderr_mode = harness::Options::Stream::file;
    o.stderr_file = directory_ + ".stderr";
    if (have_program("/usr/bin/deutex")) GTEST_SKIP() << "deutex is on /usr/bin";
    harness::Session s(o);
    s.start();
    EXPECT_TRUE(exited_with(s.wait_exit(60s), 0)) << s.describe();
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! The sprite tool failed with ")) << s.describe();
    EXPECT_EQ(cells(s, 19, 21, 60), panel("      exit status 127 !!"));
    EXPECT_EQ(cells(s, 20, 21, 60), panel("   Its messages are in the file NULL."));
    EXPECT_NE(read_file(path("NULL")).find("DeuTex"), std::string::npos)
        << "the adapter says what is missing, in NULL: " << read_file(path("NULL"));
    EXPECT_EQ(read_file(o.stderr_file), "") << "nothing on the launcher's standard error";
    struct stat status;
    EXPECT_NE(stat(path("BALEM_fx.wad").c_str(), &status), 0) << "nothing left behind";
    std::remove(o.stderr_file.c_str());
    std::remove(path("NULL").c_str());
}

// The real adapter with a DOOM2.WAD that holds nothing: it fails, what it
// says is in NULL and nowhere on the box, and the panel sends the player
// there.
TEST_F(Demo, AnEmptyDoom2WadGetsTheToolsPanelAndItsMessageInNull) {
    harness::GameDirectory game;
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE"})
        ASSERT_EQ(std::system(("cp '" + path(name) + "' '" + game.file(name) + "'").c_str()), 0);
    game.make_files({"DOOM2.WAD"}, "");
    harness::Options o = options();
    o.directory = game.game();
    harness::Session s(o);
    s.start();
    EXPECT_TRUE(exited_with(s.wait_exit(60s), 0)) << s.describe();
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! The sprite tool failed with ")) << s.describe();
    EXPECT_EQ(cells(s, 20, 21, 60), panel("   Its messages are in the file NULL."));
    const std::string said = read_file(game.file("NULL"));
    EXPECT_NE(said.find("DOOM2.WAD"), std::string::npos) << said;
    for (int row = 6; row <= 14; ++row) {
        EXPECT_EQ(cells(s, row, 20, 20), "║") << "row " << row << "\n" << s.describe();
        EXPECT_EQ(cells(s, row, 61, 61), "║") << "row " << row;
    }
    EXPECT_EQ(s.screen_text().find("deusf:"), std::string::npos) << s.describe();
    struct stat status;
    EXPECT_NE(stat(game.file("BALEM_fx.wad").c_str(), &status), 0) << "nothing left behind";
}

}  // namespace
