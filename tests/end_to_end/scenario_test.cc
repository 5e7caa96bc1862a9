// The scenario table (scenarios.h) played by the real launcher in a
// pseudo-terminal, with shell stand-ins for the sprite tool and the game on
// a PATH of the test's own. Each stand-in says that it started and waits
// for the test, so that the screen at every hand-over (the tool, the key
// wait, the game, the end) is read back through the terminal emulator and
// compared cell by cell with the fake host's model of the same row.

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "expected_screens.h"
#include "game_directory.h"
#include "read_file.h"
#include "scenario_model.h"
#include "scenarios.h"
#include "screen_reading.h"
#include "terminal_pictures.h"
#include "terminal_session.h"

namespace {

using namespace scenario;
using harness::read_file;

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The game directory's names, in upper case.
std::set<std::string> names_in(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// The tool's part after it is let go, as a shell script: it writes the
// file it is told to (that name in any case, as on DOS, so that a broken
// one from before is built over).
std::string tool_script(const row& r) {
    std::string script =
        "printf '%s\\n' \"$*\" > \"$BALEMIRE_TEST_RECORD/tool-args\"\n"
        "while [ ! -e \"$BALEMIRE_TEST_RECORD/go-tool\" ]; do sleep 0.01; done\n"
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
           "while [ ! -e \"$BALEMIRE_TEST_RECORD/go-game\" ]; do sleep 0.01; done\n"
           "i=1\n"
           "while [ $i -le " + lines + " ]; do\n"
           "  printf 'game line %d' $i\n" +
           (r.last_line_open ? "  [ $i -lt " + lines + " ] && echo\n" : std::string("  echo\n")) +
           "  i=$((i + 1))\n"
           "done\n"
           "exit 0\n";
}

std::vector<const row*> posix_rows() {
    std::vector<const row*> rows;
    for (const row& r : table())
        if (r.played_on(posix)) rows.push_back(&r);
    return rows;
}

class PosixScenario : public ::testing::TestWithParam<const row*> {
  protected:
    void TearDown() override {
        if (mounted_) umount2(dir_.game().c_str(), MNT_DETACH);
    }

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
    bool mounted_ = false;
};

TEST_P(PosixScenario, ShowsTheModelsScreensAndComesOutAsTheRowSays) {
    const row& r = *GetParam();
    const std::string where = std::string(host_name(posix)) + ", " + r.name;

    // The game directory and the stand-ins.
    dir_.make_files(r.files);
    if (r.earlier == earlier_build::whole) dir_.make_files({"BALEM_FX.WAD"});
    if (r.earlier == earlier_build::broken) dir_.make_files({"BALEM_FX.WAD"}, "");
    dir_.stand_in("deusf", tool_script(r));
    dir_.stand_in("DOOM2", game_script(r));
    harness::Options o;
    o.program = BALEMIRE_BINARY;
    o.directory = dir_.game();
    o.set_env = {{"LC_ALL", "C.UTF-8"},
                 {"PATH", dir_.path_with_stand_ins()},
                 {"BALEMIRE_TEST_RECORD", dir_.root()}};
    o.unset_env = {"COLORTERM", "LANG", "LANGUAGE"};
    o.rows = r.rows;
    o.columns = r.columns;
    o.answers_queries = r.answers;
    o.prefill = terminal_prefill(r);
    if (r.output_to_file) {
        o.stdout_mode = harness::Options::Stream::file;
        o.stdout_file = dir_.record("out.txt");
    }
    const bool root = geteuid() == 0;
    switch (r.dir) {
        case directory::writable:
            break;
        case directory::not_the_users:
            if (root)
                run_as_nobody(&o);  // root's 0755 game directory
            else
                chmod(dir_.game().c_str(), 0555);
            break;
        case directory::mounted_read_only:
            if (!root) GTEST_SKIP() << "needs root to mount";
            if (mount(dir_.game().c_str(), dir_.game().c_str(), nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "this machine cannot make a bind mount";
            mounted_ = true;
            if (mount(nullptr, dir_.game().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                      nullptr) != 0)
                GTEST_SKIP() << "this machine cannot make a bind mount read-only";
            break;
        case directory::null_not_the_users:
            dir_.make_files({"NULL"}, "an earlier run's\n");
            if (root) {
                run_as_nobody(&o);
                chmod(dir_.game().c_str(), 0777);        // nobody may make files there
                chmod(dir_.file("NULL").c_str(), 0600);  // but not write root's NULL
            } else {
                chmod(dir_.file("NULL").c_str(), 0444);
            }
            break;
    }

    // The model, played again with the free space the launcher shows.
    model_start start;
    start.before = terminal_before(r);
    model_run m = play_model(r, posix, start);
    check_model(where, r, posix, m);
    auto with_free_space_shown = [&](const harness::Session& s) {
        const long long shown = free_bytes_shown(s);
        if (shown < 0 || shown == start.free_bytes) return;
        start.free_bytes = shown;
        m = play_model(r, posix, start);
    };

    harness::Session s(o);
    s.start();
    if (m.reached[at_the_tool]) {
        ASSERT_TRUE(s.wait_until([&](const harness::Session& t) {
            return exists(dir_.record("tool-args")) && free_bytes_shown(t) >= 0;
        })) << where << ": the sprite tool did not start\n" << s.describe();
        with_free_space_shown(s);
        if (!expect_terminal(where, at_the_tool, m.pictures[at_the_tool], s, posix)) return;
        std::ofstream(dir_.record("go-tool")) << "";
        if (r.tool == tool_does::get_broken_off) {
            ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
                return read_file(dir_.record("tool-ready")) == "ready\n";
            })) << where << ": the tool did not begin its file\n" << s.describe();
            s.send("\x03");
        }
    }
    if (m.reached[at_the_key_wait]) {
        ASSERT_TRUE(s.wait_until(screen_reading::waits_for_a_key))
            << where << ": no key wait\n" << s.describe();
        if (!expect_terminal(where, at_the_key_wait, m.pictures[at_the_key_wait], s, posix))
            return;
        s.send(r.pressed == key::ctrl_c ? "\x03" : r.pressed == key::ctrl_2 ? std::string(1, '\0')
                                                                          : "y");
    }
    if (m.reached[at_the_game]) {
        ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
            return exists(dir_.record("game-args"));
        })) << where << ": the game did not start\n" << s.describe();
        if (!expect_terminal(where, at_the_game, m.pictures[at_the_game], s, posix)) return;
        std::ofstream(dir_.record("go-game")) << "";
    }
    const int status = s.wait_exit();
    with_free_space_shown(s);
    expect_terminal(where, at_the_end, m.pictures[at_the_end], s, posix);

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
    if (r.dir == directory::null_not_the_users) {
        EXPECT_EQ(read_file(dir_.file("NULL")), "an earlier run's\n")
            << where << ": NULL as it was";
    } else if (m.ran_tool()) {
        std::string said = std::string(tool_says) + "\n";
        if (r.tool == tool_does::fail_halfway)
            said += std::string(tool_says_on_output) + "\n" +
                    tool_says_on_error + "\n";
        EXPECT_EQ(read_file(dir_.file("NULL")), said) << where << ": the tool's messages in NULL";
        EXPECT_EQ(read_file(dir_.record("tool-args")), "-sprite -add bsprites.wad BALEM_fx.wad\n")
            << where;
    }
    EXPECT_EQ(exists(dir_.record("game-args")), r.game_runs) << where << ": the game's run";
    if (m.reached[at_the_game]) {
        EXPECT_EQ(read_file(dir_.record("game-args")), std::string(expected::game_arguments) + "\n")
            << where;
        EXPECT_EQ(read_file(dir_.record("game-directory")), dir_.game() + "\n") << where;
    }
    if (r.output_to_file) {
        EXPECT_EQ(read_file(o.stdout_file), expected::exit_output())
            << where << ": standard output";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PosixScenario, ::testing::ValuesIn(posix_rows()),
                         [](const ::testing::TestParamInfo<const row*>& info) {
                             return info.param->name;
                         });

}  // namespace
