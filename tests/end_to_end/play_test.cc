// A first run and a later run of the real launcher in a pseudo-terminal, with
// stand-ins for the sprite tool and the game on a PATH of the test's own.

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
using screen_reading::count;
using screen_reading::exited_with;
using screen_reading::pad;
using screen_reading::panel;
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

    bool exists(const std::string& name) const {
        struct stat status;
        return stat((game_ + "/" + name).c_str(), &status) == 0;
    }

    harness::GameDirectory dir_;
    std::string root_, game_;
};

TEST_F(Play, AFirstRunInstallsWaitsForAKeyAndStartsTheGame) {
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_until(waits_for_a_key)) << s.describe();
    const char* const* rows = expected::key_wait_window;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cells(s, 6 + i, 22, 58), pad(rows[i])) << "row " << 6 + i << "\n" << s.describe();
    EXPECT_EQ(s.cursor_row(), 14);
    EXPECT_EQ(s.cursor_column(), 55);
    EXPECT_TRUE(exists("BALEM_fx.wad"));
    EXPECT_EQ(read_file(game_ + "/NULL"), "tool args: -sprite -add bsprites.wad BALEM_fx.wad\n");
    EXPECT_FALSE(exists("../game-args")) << "the game waits for the key";
    // The key is not echoed.
    s.send("q");
    int status = s.wait_exit();
    EXPECT_TRUE(exited_with(status, 0)) << s.describe();
    EXPECT_EQ(read_file(root_ + "/game-args"), std::string(expected::game_arguments) + "\n");
    EXPECT_EQ(read_file(root_ + "/game-directory"), game_ + "\n");
    EXPECT_EQ(s.row_text(21).substr(0, 19), "the game is running") << s.describe();
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line);
    EXPECT_EQ(count(s.output(), exit_line), 1u);
    EXPECT_GT(s.output().find(exit_line), s.output().find("the game is running"));
    EXPECT_EQ(s.row_text(14).find('q'), std::string::npos);

    // The next run finds the installation and starts the game at once.
    std::remove((root_ + "/game-args").c_str());
    harness::Session later(options());
    later.start();
    status = later.wait_exit();
    EXPECT_TRUE(exited_with(status, 0)) << later.describe();
    EXPECT_EQ(cells(later, 9, 22, 58), pad("BALEM_FX.WAD in current directory."));
    EXPECT_EQ(cells(later, 11, 22, 58), pad("Attempting to start the BALEMIRE..."));
    EXPECT_EQ(later.row_text(21).substr(0, 19), "the game is running") << later.describe();
    EXPECT_EQ(later.row_text(24).substr(9, 37), exit_line);
    EXPECT_EQ(read_file(root_ + "/game-args"), std::string(expected::game_arguments) + "\n");
    EXPECT_EQ(later.output().find("Installing"), std::string::npos);
}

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

TEST_F(Play, CtrlCAtTheKeyWaitGivesTheTerminalBack) {
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_until(waits_for_a_key)) << s.describe();
    s.send("\x03");
    int status = s.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << s.describe();
    termios after = s.terminal_mode();
    termios before = s.initial_mode();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and canonical input are back";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(s.output().find(exit_line), std::string::npos) << "no exit line";
    EXPECT_EQ(s.output().substr(s.output().size() - 4), "\x1b[0m") << "colours reset last";
    EXPECT_FALSE(exists("../game-args")) << "no game";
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

TEST_F(Play, AFailingToolIsReportedAndItsFileRemoved) {
    stand_in("deusf", "echo half > BALEM_fx.wad\nexit 4\n");
    harness::Session s(options());
    s.start();
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! The sprite tool failed with ")) << s.describe();
    EXPECT_EQ(cells(s, 19, 21, 60), panel("      exit status 4 !!"));
    EXPECT_FALSE(exists("BALEM_fx.wad"));
    EXPECT_TRUE(exists("BSPRITES.WAD")) << "the user's files stay";
    EXPECT_TRUE(exists("BALEMIRE.WAD"));
}

}  // namespace
