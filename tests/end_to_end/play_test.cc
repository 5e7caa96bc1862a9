// What the POSIX host alone promises of a run of the real launcher in a
// pseudo-terminal, with stand-ins for the sprite tool and the game on a PATH
// of the test's own: a terminal that cannot place the cursor, where the
// cursor waits while the tool runs, keys typed meanwhile and at the key
// wait, and standard input at its end. The runs every host plays are the
// scenario table's (scenario_test.cc).

#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "expected_screens.h"
#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using expected::exit_line;
using screen_reading::cells;
using screen_reading::exited_with;
using screen_reading::pad;
using screen_reading::read_file;
using screen_reading::waits_for_a_key;

class Play : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_.root();
        game_ = dir_.game();
        dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE", "DOOM2.WAD"});
        // The tool builds the file it is told to and talks on both streams.
        stand_in("deusf",
                 "echo \"tool args: $*\"\n"
                 "[ \"$4\" = BALEM_fx.wad ] || exit 7\n"
                 "" WHOLE_WAD_PRINTF " > \"$4\"\n");
        // The game records how it was started and prints a line.
        stand_in("DOOM2",
                 "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n"
                 "pwd > \"$BALEMIRE_TEST_RECORD/game-directory\"\n"
                 "echo \"the game is running\"\n");
    }

    void stand_in(const std::string& name, const std::string& script) const {
        dir_.stand_in(name, script);
    }

    harness::Options options() const {
        harness::Options o;
        o.program = BALEMIRE_BINARY;
        o.directory = game_;
        o.set_env = {{"LC_ALL", "C.UTF-8"},
                     {"PATH", dir_.path_with_stand_ins()},
                     {"BALEMIRE_TEST_RECORD", root_}};
        o.unset_env = {"COLORTERM", "LANG"};
        return o;
    }

    harness::GameDirectory dir_;
    std::string root_, game_;
};

// What the terminal receives: the lines with the terminal's line ends.
std::string as_received(const std::string& lines) {
    std::string received;
    for (char c : lines) received += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return received;
}

// The output with the free space, which changes from run to run, as N.
std::string with_free_space_as_n(std::string output) {
    const std::string before = "Current drive has ", after = " free.";
    size_t count = output.find(before);
    if (count == std::string::npos) return output;
    count += before.size();
    size_t end = output.find(after, count);
    if (end != std::string::npos) output.replace(count, end - count, "N");
    return output;
}

TEST_F(Play, OnADumbTerminalAFirstAndALaterRunReadAsPlainLinesInOrder) {
    // What the tool says goes into NULL, not between the lines.
    stand_in("deusf", "echo 'the tool at work' >&2\n" WHOLE_WAD_PRINTF " > \"$4\"\n");
    harness::Options o = options();
    o.set_env.push_back({"TERM", "dumb"});
    harness::Session s(o);
    s.start();
    ASSERT_TRUE(s.wait_until(waits_for_a_key)) << s.describe();
    s.send("q");
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    EXPECT_EQ(with_free_space_as_n(s.output()),
              as_received(expected::lines_before_tool("N") + expected::lines_before_key +
                          "the game is running\n" + expected::exit_output()));
    EXPECT_EQ(read_file(game_ + "/NULL"), "the tool at work\n");

    harness::Session later(o);
    later.start();
    EXPECT_TRUE(exited_with(later.wait_exit(), 0)) << later.describe();
    EXPECT_EQ(later.output(),
              as_received(std::string(expected::welcome_lines) + expected::installed_lines +
                          "the game is running\n" + expected::exit_output()));
}

TEST_F(Play, OnADumbTerminalAResizeAndCtrlCAtTheKeyWaitSendNothingMore) {
    harness::Options o = options();
    o.set_env.push_back({"TERM", "dumb"});
    harness::Session s(o);
    s.start();
    ASSERT_TRUE(s.wait_until(waits_for_a_key)) << s.describe();
    s.resize(30, 100);  // no redraw: the lines are in the terminal already
    s.send("\x03");
    int status = s.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << s.describe();
    EXPECT_EQ(with_free_space_as_n(s.output()),
              as_received(expected::lines_before_tool("N") + expected::lines_before_key))
        << "no attribute reset either";
    EXPECT_EQ(s.terminal_mode().c_lflag, s.initial_mode().c_lflag);
}

TEST_F(Play, WhileTheToolRunsTheCursorWaitsOnTheWindowsLastRow) {
    // The tool reports where the terminal's cursor is by writing a marker
    // on the terminal itself: its standard streams go to NULL.
    stand_in("deusf", "printf 'TOOL' > /dev/tty\n" WHOLE_WAD_PRINTF " > BALEM_fx.wad\n");
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_until(waits_for_a_key)) << s.describe();
    // Seen in the raw output: the marker right after the cursor was put on
    // row 14, column 22 and the attributes reset.
    EXPECT_NE(s.output().find("\x1b[14;22H\x1b[0mTOOL"), std::string::npos);
    EXPECT_EQ(cells(s, 12, 22, 58), pad("simply run this program - BALEMIRE."))
        << "the launcher's next texts still land where they belong\n" << s.describe();
    s.send("\r");
    EXPECT_TRUE(exited_with(s.wait_exit(), 0));
}

TEST_F(Play, AnEscapeSequenceIsOneKeyAndNothingOfItIsLeft) {
    // The game reads what is left on its standard input.
    stand_in("DOOM2",
             "stty -icanon min 0 time 5\n"
             "head -c 10 > \"$BALEMIRE_TEST_RECORD/left\"\n"
             "stty icanon\n");
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_until(waits_for_a_key)) << s.describe();
    s.send("\x1b[A");  // the up arrow
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    EXPECT_EQ(read_file(root_ + "/left"), "");
}

TEST_F(Play, KeysTypedWhileTheToolRunsAreKept) {
    // The tool waits until the test has typed; the typed key ends the wait.
    stand_in("deusf",
             "" WHOLE_WAD_PRINTF " > BALEM_fx.wad\n"
             "printf 'TYPE NOW' > /dev/tty\n"
             "while [ ! -e \"$BALEMIRE_TEST_RECORD/typed\" ]; do sleep 0.05; done\n");
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_for_output("TYPE NOW")) << s.describe();
    s.send("k");
    std::ofstream(root_ + "/typed") << "";
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    EXPECT_EQ(read_file(root_ + "/game-args"), std::string(expected::game_arguments) + "\n");
}

TEST_F(Play, StandardInputAtItsEndDoesNotHangTheWait) {
    harness::Options o = options();
    o.stdin_mode = harness::Options::Stream::dev_null;
    harness::Session s(o);
    s.start();
    int status = s.wait_exit();
    EXPECT_TRUE(exited_with(status, 0)) << s.describe();
    EXPECT_EQ(read_file(root_ + "/game-args"), std::string(expected::game_arguments) + "\n");
}

// Keys typed while the game ran, and not read by it, are the user's: the
// terminal is not asked behind them, so that its answer takes none of them;
// the exit line goes on the row under the game's output all the same, and
// what the user typed is there for the shell after it.
TEST_F(Play, KeysTypedDuringTheGameStayForTheShell) {
    dir_.make_files({"BALEM_FX.WAD"});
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

}  // namespace
