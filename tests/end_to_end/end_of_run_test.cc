// The end of a run on the POSIX terminal, case by case from the table that
// every host's runner shares (end_of_run_cases.h): where the exit line
// stands after a game that printed, and the panel after a sprite tool that
// built nothing, read back as a person sees the terminal.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "end_of_run_cases.h"
#include "end_of_run_checks.h"
#include "expected_screens.h"
#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using expected::exit_line;
using screen_reading::cells;
using screen_reading::count;
using screen_reading::exited_with;
using screen_reading::panel;
using screen_reading::read_file;

const std::vector<std::string> install_files = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                                "DOOM2.EXE", "DOOM2.WAD"};

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

class EndOfRun : public ::testing::Test {
  protected:
    harness::Options options() const {
        harness::Options o;
        o.program = BALEMIRE_BINARY;
        o.directory = dir_.game();
        o.set_env = {{"LC_ALL", "C.UTF-8"},
                     {"PATH", dir_.path_with_stand_ins()},
                     {"BALEMIRE_TEST_RECORD", dir_.root()}};
        o.unset_env = {"COLORTERM", "LANG", "LANGUAGE"};
        return o;
    }
    // The launcher as another user (nobody), for whom the game directory's
    // files are not writable as they are for root; a copy that nobody can
    // run wherever the build lies.
    void run_as_nobody(harness::Options* o) const {
        const std::string copy = dir_.record("balemire");
        std::filesystem::copy_file(BALEMIRE_BINARY, copy);
        chmod(copy.c_str(), 0755);
        chmod(dir_.root().c_str(), 0755);
        chmod(dir_.bin().c_str(), 0755);
        o->program = "/usr/bin/setpriv";
        o->args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", copy};
    }

    harness::GameDirectory dir_;
};

// --- After the game ----------------------------------------------------------

class GameOutput : public EndOfRun,
                   public ::testing::WithParamInterface<expected::game_output_case> {};

TEST_P(GameOutput, LeavesEveryLineOfTheGameAndTheExitLineAloneUnderThem) {
    const expected::game_output_case& c = GetParam();
    dir_.make_files({"BALEMIRE.WAD", "DOOM2.EXE", "DOOM2.WAD", "BALEM_FX.WAD"});
    const std::string lines = std::to_string(c.game_lines);
    dir_.stand_in("DOOM2", "i=1\n"
                           "while [ $i -le " + lines + " ]; do\n"
                           "  printf 'game line %d' $i\n" +
                           (c.last_line_open ? "  [ $i -lt " + lines + " ] && echo\n"
                                             : std::string("  echo\n")) +
                           "  i=$((i + 1))\n"
                           "done\n"
                           "exit 0\n");
    harness::Options o = options();
    o.rows = c.rows;
    o.columns = c.columns;
    o.answers_queries = c.terminal_answers;
    o.prefill = end_of_run::older_lines(c.older_lines);
    harness::Session s(o);
    s.start();
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    end_of_run::expect_exit_line_under_the_game(s, c);
    // What scrolled off the top went by whole, and the exit line once.
    EXPECT_EQ(count(s.output(), exit_line), 1u);
    for (int i = 1; i <= c.game_lines; ++i)
        EXPECT_NE(s.output().find(expected::game_line(i)), std::string::npos) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, GameOutput, ::testing::ValuesIn(expected::game_output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed while the game ran, and not read by it, are the user's: the
// terminal is not asked behind them, so that its answer takes none of them;
// the exit line goes on the row under the game's output all the same, and
// what the user typed is there for the shell after it.
TEST_F(EndOfRun, KeysTypedDuringTheGameStayForTheShell) {
    dir_.make_files({"BALEMIRE.WAD", "DOOM2.EXE", "DOOM2.WAD", "BALEM_FX.WAD"});
    dir_.stand_in("DOOM2", "echo 'game: type now'\n"
                           "while [ ! -e \"$BALEMIRE_TEST_RECORD/typed\" ]; do sleep 0.05; done\n"
                           "echo 'game: over'\n");
    harness::Options o = options();
    // A shell after the launcher, reading what was left typed.
    o.program = "/bin/sh";
    o.args = {"-c", std::string(BALEMIRE_BINARY) +
                        "; stty -icanon min 0 time 5; head -c 10 > \"$BALEMIRE_TEST_RECORD/left\""};
    harness::Session s(o);
    s.start();
    ASSERT_TRUE(s.wait_for_text("game: type now")) << s.describe();
    s.send("abc");
    ASSERT_TRUE(s.wait_for_text("abc")) << "echoed by the terminal\n" << s.describe();
    std::ofstream(dir_.record("typed")) << "";
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    EXPECT_EQ(read_file(dir_.record("left")), "abc");
    EXPECT_EQ(s.output().find("\x1b[6n"), std::string::npos) << "nothing asked";
    // Row 22: the echo of the keys, then the game's last line; the exit
    // line on the row under the cursor, which the game left on row 23.
    EXPECT_EQ(s.row_text(22).substr(0, 13), "abcgame: over") << s.describe();
    EXPECT_EQ(s.row_text(24), std::string(9, ' ') + exit_line + std::string(34, ' '));
}

// --- After the sprite tool ------------------------------------------------------

class ToolEnd : public EndOfRun, public ::testing::WithParamInterface<expected::tool_end_case> {};

TEST_P(ToolEnd, ShowsItsPanelAtOnceAndLeavesNoBuild) {
    const expected::tool_end_case& c = GetParam();
    dir_.make_files(install_files);
    dir_.stand_in("DOOM2", "echo game > \"$BALEMIRE_TEST_RECORD/game-ran\"\n");
    harness::Options o = options();
    using expected::tool_does;
    switch (c.what) {
        case tool_does::fail_talking_on_both_streams:
            dir_.stand_in("deusf", std::string("echo '") + expected::tool_says_on_output +
                                       "'\necho '" + expected::tool_says_on_error +
                                       "' >&2\nexit 2\n");
            break;
        case tool_does::build_nothing:
            dir_.stand_in("deusf", "exit 0\n");
            break;
        case tool_does::get_broken_off:
            dir_.stand_in("deusf", "printf PWAD > \"$4\"\n"
                                   "echo ready > \"$BALEMIRE_TEST_RECORD/tool-ready\"\n"
                                   "exec sleep 60\n");
            break;
        case tool_does::meet_an_unwritable_directory:
            dir_.stand_in("deusf", "exit 0\n");
            if (geteuid() == 0)
                run_as_nobody(&o);  // root's 0755 game directory
            else
                chmod(dir_.game().c_str(), 0555);
            break;
        case tool_does::meet_an_unwritable_null:
            dir_.stand_in("deusf", "exit 0\n");
            dir_.make_files({"NULL"}, "an earlier run's\n");
            if (geteuid() == 0) {
                run_as_nobody(&o);
                chmod(dir_.game().c_str(), 0777);  // nobody may make files there
                chmod(dir_.file("NULL").c_str(), 0600);  // but not write root's NULL
            } else {
                chmod(dir_.file("NULL").c_str(), 0444);
            }
            break;
    }
    harness::Session s(o);
    s.start();
    if (c.what == tool_does::get_broken_off) {
        ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
            return read_file(dir_.record("tool-ready")) == "ready\n";
        })) << s.describe();
        s.send("\x03");
    }
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();

    end_of_run::expect_tool_end_panel(s, c);
    EXPECT_FALSE(exists(dir_.record("game-ran"))) << "no game";
    EXPECT_FALSE(exists(dir_.file("BALEM_fx.wad"))) << "no build left";
    if (c.what == tool_does::fail_talking_on_both_streams) {
        EXPECT_EQ(read_file(dir_.file("NULL")), std::string(expected::tool_says_on_output) +
                                                    "\n" + expected::tool_says_on_error + "\n");
    }
    if (c.what == tool_does::meet_an_unwritable_null) {
        EXPECT_EQ(read_file(dir_.file("NULL")), "an earlier run's\n") << "left as it was";
    }
    if (c.what == tool_does::meet_an_unwritable_directory) {
        EXPECT_FALSE(exists(dir_.file("NULL"))) << "nothing made";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolEnd, ::testing::ValuesIn(expected::tool_end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
