// The scenario table (scenarios.h) played by the real launcher in a
// pseudo-terminal, with shell stand-ins for the sprite tool and the game on
// a PATH of the test's own. Each stand-in says that it started and waits
// for the test, so that the screen at every hand-over (the tool, the key
// wait, the game, the end) is read back through the terminal emulator and
// compared cell by cell with the fake host's model of the same row. The
// play, which the Wine runner shares, is terminal_scenario.h's; this file
// holds what is the POSIX host's own.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "expected_screens.h"
#include "game_directory.h"
#include "read_file.h"
#include "scenario_model.h"
#include "scenarios.h"
#include "screen_reading.h"
#include "terminal_scenario.h"
#include "terminal_session.h"

namespace {

using namespace scenario;
using harness::read_file;

// The tool's part after it is let go, as a shell script: it writes the
// file it is told to (that name in any case, as on DOS, so that a broken
// one from before is built over).
std::string tool_script(const row& r) {
    std::string script =
        "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/tool-args\"\n"
        "while [ ! -e \"$BALEMIRE_TEST_RECORD/" + std::string(let_tool_go) +
        "\" ]; do sleep 0.01; done\n"
        "echo '" + std::string(tool_says) + "'\n"
        "out=$4\n"
        "wanted=$(printf %s \"$4\" | tr a-z A-Z)\n"
        "for f in *; do\n"
        "  [ \"$(printf %s \"$f\" | tr a-z A-Z)\" = \"$wanted\" ] && out=$f\n"
        "done\n";
    switch (r.tool) {
        case tool_does::build:
            return script + WHOLE_WAD_PRINTF " > \"$out\"\n";
        case tool_does::fail_halfway:
            return script + "printf PWAD > \"$out\"\n"
                            "echo '" + tool_says_on_output + "'\n"
                            "echo '" + tool_says_on_error + "' >&2\n"
                            "exit 2\n";
        case tool_does::build_nothing:
            return script + "exit 0\n";
        case tool_does::build_not_whole:
            return script + "printf PWAD > \"$out\"\n";
        case tool_does::get_broken_off:
            return script + "printf PWAD > \"$out\"\n"
                            "echo ready > \"$BALEMIRE_TEST_RECORD/tool-ready\"\n"
                            "while :; do sleep 0.05; done\n";
    }
    return script;
}

std::string game_script(const row& r) {
    const std::string lines = std::to_string(r.game_lines);
    return "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/game-args\"\n"
           "pwd > \"$BALEMIRE_TEST_RECORD/game-directory\"\n"
           "while [ ! -e \"$BALEMIRE_TEST_RECORD/" + std::string(let_game_go) +
           "\" ]; do sleep 0.01; done\n"
           "i=1\n"
           "while [ $i -le " + lines + " ]; do\n"
           "  printf 'game line %d' $i\n" +
           (r.last_line_open ? "  [ $i -lt " + lines + " ] && echo\n" : std::string("  echo\n")) +
           "  i=$((i + 1))\n"
           "done\n"
           "exit 0\n";
}

class PosixScenario : public ::testing::TestWithParam<const row*> {
  protected:
    // The launcher as another user (nobody), for whom root's game directory
    // and files are not writable; a copy that nobody can run wherever the
    // build lies.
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
    read_only_mount read_only_;  // undone before the directory goes
};

TEST_P(PosixScenario, ShowsTheModelsScreensAndComesOutAsTheRowSays) {
    const row& r = *GetParam();
    const std::string where = std::string(host_name(posix)) + ", " + r.name;

    // The game directory and the stand-ins.
    dir_.make_files(r.files);
    make_earlier_build(r, dir_);
    dir_.stand_in("deusf", tool_script(r));
    dir_.stand_in("DOOM2", game_script(r));
    harness::Options o = terminal_options(r, dir_);
    o.program = BALEMIRE_BINARY;
    o.set_env = {{"LC_ALL", "C.UTF-8"},
                 {"PATH", dir_.path_with_stand_ins()},
                 {"BALEMIRE_TEST_RECORD", dir_.root()}};
    o.unset_env = {"COLORTERM", "LANG", "LANGUAGE"};
    const std::string why_not =
        make_directory(r, posix, dir_, &read_only_, [&] { run_as_nobody(&o); });
    if (!why_not.empty()) GTEST_SKIP() << why_not;

    // The stand-ins record their arguments as they start, and a tool that
    // is to be broken off says when it has begun its file.
    const terminal_host t = {posix, dir_.record("tool-args"), dir_.record("game-args"),
                             [&] { return read_file(dir_.record("tool-ready")) == "ready\n"; },
                             screen_reading::waits_for_a_key, std::chrono::seconds(30)};
    harness::Session s(o);
    terminal_play played;
    if (!play_on_terminal(where, r, t, dir_, s, &played)) return;
    const model_run& m = played.m;
    const int status = played.status;

    // How it ended, and what it left.
    if (r.ends_by_break) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
            << where << ": ended by Ctrl-C\n" << s.describe();
    } else {
        EXPECT_TRUE(screen_reading::exited_with(status, 0)) << where << "\n" << s.describe();
    }
    const termios mode = s.terminal_mode(), at_start = s.initial_mode();
    EXPECT_TRUE(mode.c_lflag == at_start.c_lflag && mode.c_iflag == at_start.c_iflag &&
                mode.c_oflag == at_start.c_oflag)
        << where << ": the terminal's mode given back";
    EXPECT_EQ(names_in(dir_.game()), files_afterwards(r, m)) << where << ": the game directory";
    if (r.whole_build_left) {
        for (const char* name : {"BALEM_FX.WAD", "BALEM_fx.wad"}) {
            if (exists(dir_.file(name))) {
                EXPECT_EQ(read_file(dir_.file(name)), expected::whole_wad()) << where;
            }
        }
    }
    expect_runs_and_outputs(where, r, t, dir_, o, played);
    if (r.dir != directory::null_not_the_users && m.ran_tool()) {
        EXPECT_EQ(read_file(dir_.record("tool-args")), "-sprite -add bsprites.wad BALEM_fx.wad\n")
            << where;
    }
    if (m.reached[at_the_game]) {
        EXPECT_EQ(read_file(dir_.record("game-args")), std::string(expected::game_arguments) + "\n")
            << where;
        EXPECT_EQ(read_file(dir_.record("game-directory")), dir_.game() + "\n") << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PosixScenario, ::testing::ValuesIn(rows_played_on(posix)),
                         name_of);

}  // namespace
