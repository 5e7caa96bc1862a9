// The scenario table (scenarios.h) played by the Windows build under Wine,
// started through its console starter in a pseudo-terminal, with the
// Windows stand-ins as DEUSF.EXE and DOOM2.EXE. Each stand-in holds at its
// start until the test lets it go, so that the screen Wine's conhost draws
// at every hand-over (the tool, the key wait, the game, the end) is read
// back through the terminal emulator and compared cell by cell with the
// fake host's model of the same row.

#include <dirent.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "expected_screens.h"
#include "game_directory.h"
#include "on_its_console.h"
#include "read_file.h"
#include "scenario_model.h"
#include "scenarios.h"
#include "screen_reading.h"
#include "terminal_pictures.h"
#include "terminal_session.h"

namespace {

using namespace scenario;
using harness::read_file;

std::string windows_program(const std::string& name) {
    return std::string(WINDOWS_PROGRAMS) + "/" + name;
}

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// A path of this machine as Wine's programs name it.
std::string wine_path(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// What the stand-ins leave in the game directory of their own.
const std::set<std::string> stand_ins_logs = {"DEUSF.LOG", "ENVIRONMENT.LOG", "GAME.LOG",
                                              "RAN.LOG"};

// The game directory's names, in upper case, without the stand-ins' logs.
std::set<std::string> names_in(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (stand_ins_logs.count(name) == 0) names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

std::string dos_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::vector<const row*> wine_rows() {
    std::vector<const row*> rows;
    for (const row& r : table())
        if (r.played_on(wine)) rows.push_back(&r);
    return rows;
}

class WineScenario : public ::testing::TestWithParam<const row*> {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(launcher_directory());
        std::filesystem::copy_file(windows_program("balemire.exe"),
                                   launcher_directory() + "/balemire.exe");
    }
    void TearDown() override {
        if (mounted_) umount2(dir_.game().c_str(), MNT_DETACH);
        if (!nobody_home_.empty()) {
            const std::string stop = "setpriv --reuid=nobody --regid=nogroup --clear-groups env "
                                     "WINEPREFIX='" + nobody_home_ + "/prefix' wineserver -k "
                                     "</dev/null >/dev/null 2>&1";
            if (std::system(stop.c_str()) != 0) {
                // No server was left running.
            }
            const std::string problem = harness::remove_all_below(nobody_home_);
            if (!problem.empty()) ADD_FAILURE() << problem;
        }
    }
    std::string launcher_directory() const { return dir_.root() + "/launcher"; }

    // The launcher as another user (nobody), for whom root's game directory
    // and files are not writable, under a Wine prefix of that user's own:
    // Wine runs a user's programs only in a prefix that the user owns.
    bool run_as_nobody(harness::Options* o) {
        char pattern[] = "/tmp/balemire-wine-nobody-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        nobody_home_ = pattern;
        chmod(nobody_home_.c_str(), 0755);
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || chown(nobody_home_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return false;
        const std::string make_prefix =
            "setpriv --reuid=nobody --regid=nogroup --clear-groups env -u DISPLAY "
            "-u WAYLAND_DISPLAY HOME='" + nobody_home_ + "' WINEPREFIX='" + nobody_home_ +
            "/prefix' WINEDEBUG=-all wineboot -i </dev/null >/dev/null 2>&1";
        if (std::system(make_prefix.c_str()) != 0) return false;
        chmod(dir_.root().c_str(), 0755);
        o->program = "/usr/bin/setpriv";
        o->args.insert(o->args.begin(),
                       {"--reuid=nobody", "--regid=nogroup", "--clear-groups", WINE_PROGRAM});
        for (auto& variable : o->set_env)
            if (variable.first == "WINEPREFIX") variable.second = nobody_home_ + "/prefix";
        o->set_env.push_back({"HOME", nobody_home_});
        return true;
    }

    harness::GameDirectory dir_;
    bool mounted_ = false;
    std::string nobody_home_;
};

TEST_P(WineScenario, ShowsTheModelsScreensAndComesOutAsTheRowSays) {
    const row& r = *GetParam();
    const std::string where = std::string(host_name(wine)) + ", " + r.name;

    // The game directory: the stand-ins as the game's programs.
    for (const std::string& name : r.files) {
        if (name == "DEUSF.EXE")
            std::filesystem::copy_file(windows_program("stand_in_tool.exe"), dir_.file(name));
        else if (name == "DOOM2.EXE")
            std::filesystem::copy_file(windows_program("stand_in_game.exe"), dir_.file(name));
        else
            dir_.make_files({name});
    }
    if (r.earlier == earlier_build::whole) dir_.make_files({"BALEM_FX.WAD"});
    if (r.earlier == earlier_build::broken) dir_.make_files({"BALEM_FX.WAD"}, "");
    harness::Options o;
    o.program = WINE_PROGRAM;
    run_on_its_console(o, {launcher_directory() + "/balemire.exe"});
    o.directory = dir_.game();
    o.set_env = {{"LC_ALL", "C.UTF-8"},
                 {"WINEPREFIX", WINE_PREFIX},
                 {"WINEDEBUG", "-all"},
                 {"STAND_IN_TOOL_HOLD", wine_path(dir_.record("go-tool"))},
                 {"STAND_IN_GAME_HOLD", wine_path(dir_.record("go-game"))},
                 {"STAND_IN_GAME_LINES", std::to_string(r.game_lines)}};
    o.unset_env = {"LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "STAND_IN_TOOL_STATUS",
                   "STAND_IN_TOOL_BUILDS", "STAND_IN_TOOL_TALK", "STAND_IN_TOOL_WAIT_FOR",
                   "STAND_IN_GAME_LAST_OPEN"};
    if (r.last_line_open) o.set_env.push_back({"STAND_IN_GAME_LAST_OPEN", "1"});
    switch (r.tool) {
        case tool_does::build:
            break;
        case tool_does::fail_halfway:
            o.set_env.push_back({"STAND_IN_TOOL_TALK", "1"});
            o.set_env.push_back({"STAND_IN_TOOL_STATUS", "2"});
            break;
        case tool_does::build_nothing:
            o.set_env.push_back({"STAND_IN_TOOL_BUILDS", "0"});
            break;
        case tool_does::build_not_whole:
            o.set_env.push_back({"STAND_IN_TOOL_STATUS", "0"});
            break;
        case tool_does::get_broken_off:
            o.set_env.push_back({"STAND_IN_TOOL_WAIT_FOR", wine_path(dir_.record("never"))});
            break;
    }
    o.rows = r.rows;
    o.columns = r.columns;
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
            if (!root)
                chmod(dir_.game().c_str(), 0555);
            else
                ASSERT_TRUE(run_as_nobody(&o)) << "no Wine prefix for nobody in " << nobody_home_;
            break;
        case directory::mounted_read_only:
            // As root, for whom Wine writes wherever Linux lets it.
            if (!root) GTEST_SKIP() << "needs root to mount";
            if (mount(dir_.game().c_str(), dir_.game().c_str(), nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "this machine cannot make a bind mount";
            mounted_ = true;
            if (mount(nullptr, dir_.game().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                      nullptr) != 0)
                GTEST_SKIP() << "this machine cannot make a bind mount read-only";
            break;
        case directory::null_not_the_users:
            dir_.make_files({"NULL"}, "an earlier run's\r\n");
            if (!root) {
                chmod(dir_.file("NULL").c_str(), 0444);
                break;
            }
            ASSERT_TRUE(run_as_nobody(&o)) << "no Wine prefix for nobody in " << nobody_home_;
            chmod(dir_.game().c_str(), 0777);        // nobody may make files there
            chmod(dir_.file("NULL").c_str(), 0600);  // but not write root's NULL
            break;
    }

    // The model, played again with the free space the launcher shows.
    model_start start;
    start.before = terminal_before(r);
    model_run m = play_model(r, wine, start);
    check_model(where, r, wine, m);
    auto with_free_space_shown = [&](const harness::Session& s) {
        const long long shown = free_bytes_shown(s);
        if (shown < 0 || shown == start.free_bytes) return;
        start.free_bytes = shown;
        m = play_model(r, wine, start);
    };

    harness::Session s(o);
    s.start();
    if (m.reached[at_the_tool]) {
        ASSERT_TRUE(s.wait_until([&](const harness::Session& t) {
            return exists(dir_.file("DEUSF.LOG")) && free_bytes_shown(t) >= 0;
        })) << where << ": the sprite tool did not start\n" << s.describe();
        with_free_space_shown(s);
        if (!expect_terminal(where, at_the_tool, m.pictures[at_the_tool], s, wine)) return;
        std::ofstream(dir_.record("go-tool")) << "";
        if (r.tool == tool_does::get_broken_off) {
            ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
                return exists(dir_.file("BALEM_fx.wad")) &&
                       std::filesystem::file_size(dir_.file("BALEM_fx.wad")) == 4;
            })) << where << ": the tool did not begin its file\n" << s.describe();
            s.send("\x03");
        }
    }
    if (m.reached[at_the_key_wait]) {
        // Conhost reads the key, and so takes Ctrl-C for a key, once it
        // has put the terminal into raw mode.
        ASSERT_TRUE(s.wait_until([](const harness::Session& t) {
            return t.screen_text().find(expected::press_key) != std::string::npos &&
                   (t.terminal_mode().c_lflag & ICANON) == 0;
        })) << where << ": no key wait\n" << s.describe();
        if (!expect_terminal(where, at_the_key_wait, m.pictures[at_the_key_wait], s, wine))
            return;
        s.send(r.pressed == key::ctrl_c ? "\x03" : r.pressed == key::ctrl_2 ? std::string(1, '\0')
                                                                          : "y");
    }
    if (m.reached[at_the_game]) {
        ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
            return exists(dir_.file("GAME.LOG"));
        })) << where << ": the game did not start\n" << s.describe();
        if (!expect_terminal(where, at_the_game, m.pictures[at_the_game], s, wine)) return;
        std::ofstream(dir_.record("go-game")) << "";
    }
    const int status = s.wait_exit(std::chrono::seconds(60));
    with_free_space_shown(s);
    expect_terminal(where, at_the_end, m.pictures[at_the_end], s, wine);

    // How it ended, and what it left.
    if (!r.ends_by_break) {
        EXPECT_TRUE(screen_reading::exited_with(status, 0)) << where << "\n" << s.describe();
    }
    const tcflag_t kept = ICANON | ECHO | ISIG;
    EXPECT_EQ(s.terminal_mode().c_lflag & kept, s.initial_mode().c_lflag & kept)
        << where << ": the terminal's mode given back";
    EXPECT_EQ(names_in(dir_.game()), files_afterwards(r, m)) << where << ": the game directory";
    if (r.whole_build_left) {
        EXPECT_EQ(read_file(dir_.file("BALEM_FX.WAD")) + read_file(dir_.file("BALEM_fx.wad")),
                  expected::whole_wad())
            << where;
    }
    EXPECT_EQ(exists(dir_.file("DEUSF.LOG")), r.tool_runs) << where << ": the tool's run";
    if (r.dir == directory::null_not_the_users) {
        EXPECT_EQ(read_file(dir_.file("NULL")), "an earlier run's\r\n")
            << where << ": NULL as it was";
    } else if (m.ran_tool()) {
        std::vector<std::string> said = {tool_says};
        if (r.tool == tool_does::fail_halfway) {
            said.push_back(tool_says_on_output);
            said.push_back(tool_says_on_error);
        }
        EXPECT_EQ(read_file(dir_.file("NULL")), dos_lines(said))
            << where << ": the tool's messages in NULL";
        EXPECT_EQ(read_file(dir_.file("DEUSF.LOG")),
                  dos_lines({"-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"}))
            << where;
    }
    EXPECT_EQ(exists(dir_.file("GAME.LOG")), r.game_runs) << where << ": the game's run";
    if (m.reached[at_the_game]) {
        EXPECT_EQ(read_file(dir_.file("GAME.LOG")),
                  dos_lines({"-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"}))
            << where;
    }
    if (r.output_to_file) {
        EXPECT_EQ(read_file(o.stdout_file), std::string(expected::exit_line) + "\r\n")
            << where << ": standard output";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WineScenario, ::testing::ValuesIn(wine_rows()),
                         [](const ::testing::TestParamInfo<const row*>& info) {
                             return info.param->name;
                         });

}  // namespace
