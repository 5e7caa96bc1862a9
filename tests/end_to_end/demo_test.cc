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

TEST_F(Demo, AFirstRunBuildsTheDataFileAndALaterRunPlaysAtOnce) {
    harness::Session first(options());
    first.start();
    // The long limit covers the build by DeuTex. Once the launcher waits for a key the data file
    // is already there, so its first four bytes can be checked before the key is sent.
    ASSERT_TRUE(first.wait_until(screen_reading::waits_for_a_key, 120s)) << first.describe();
    EXPECT_EQ(read_file(path("BALEM_fx.wad")).substr(0, 4), "PWAD");
    first.send(" ");
    int status = first.wait_exit(180s);
    EXPECT_TRUE(exited_with(status, 0)) << first.describe();
    const std::string& played = first.output();
    EXPECT_NE(played.find("adding BALEM_fx.wad"), std::string::npos) << played;
    EXPECT_NE(played.find("adding BALEMIRE.WAD"), std::string::npos);
    // Compares the 37 characters from index 9 to 45 of the row with the expected exit line.
    EXPECT_EQ(first.row_text(24).substr(9, 37), exit_line) << first.describe();

    struct stat built;
    ASSERT_EQ(stat(path("BALEM_fx.wad").c_str(), &built), 0);
    EXPECT_GT(built.st_size, 1000000) << "the IWAD's sprites and flats are in it";

    harness::Session later(options());
    later.start();
    // No key is sent to this second run: it has to reach its end by itself, and a stop at a key
    // wait would use up the 180 seconds.
    status = later.wait_exit(180s);
    EXPECT_TRUE(exited_with(status, 0)) << later.describe();
    EXPECT_EQ(later.output().find("Installing SPRITES"), std::string::npos);
    EXPECT_NE(later.output().find("Attempting to start the BALEMIRE..."), std::string::npos);
    EXPECT_NE(later.output().find("adding BALEM_fx.wad"), std::string::npos);
    EXPECT_NE(later.output().find("adding BALEMIRE.WAD"), std::string::npos);
    EXPECT_EQ(later.row_text(24).substr(9, 37), exit_line) << later.describe();
    struct stat again;
    ASSERT_EQ(stat(path("BALEM_fx.wad").c_str(), &again), 0);
    EXPECT_EQ(again.st_mtime, built.st_mtime) << "not built twice";
    EXPECT_EQ(again.st_size, built.st_size);

    // Puts the shared directory back as it was assembled, so that a following test sees a first
    // run again.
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
    // Kept beside the game directory, so that the adapter's message can be read apart from the
    // screen.
    o.stderr_file = directory_ + ".stderr";
    // /usr/bin stays on the PATH above, so a deutex there would still be found and the failure
    // this test needs would not come about.
    if (have_program("/usr/bin/deutex")) GTEST_SKIP() << "deutex is on /usr/bin";
    harness::Session s(o);
    s.start();
    EXPECT_TRUE(exited_with(s.wait_exit(60s), 0)) << s.describe();
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! The sprite tool failed with ")) << s.describe();
    // 127 is the status that shells give for a command that cannot be found. The launcher itself
    // still exits with 0, as checked above.
    EXPECT_EQ(cells(s, 19, 21, 60), panel("      exit status 127 !!"));
    EXPECT_NE(read_file(o.stderr_file).find("DeuTex"), std::string::npos)
        << "the adapter says what is missing: " << read_file(o.stderr_file);
    struct stat status;
    EXPECT_NE(stat(path("BALEM_fx.wad").c_str(), &status), 0) << "nothing left behind";
    std::remove(o.stderr_file.c_str());
    std::remove(path("NULL").c_str());
}

}  // namespace
