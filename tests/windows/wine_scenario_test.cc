// The scenario table (scenarios.h) played by the Windows build under Wine,
// started through its console starter in a pseudo-terminal, with the
// Windows stand-ins as DEUSF.EXE and DOOM2.EXE. Each stand-in holds at its
// start until the test lets it go, so that the screen Wine's conhost draws
// at every hand-over (the tool, the key wait, the game, the end) is read
// back through the terminal emulator and compared cell by cell with the
// fake host's model of the same row. The play, which the POSIX runner
// shares, is terminal_scenario.h's; this file holds what is Wine's own.

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "expected_screens.h"
#include "game_directory.h"
#include "on_its_console.h"
#include "read_file.h"
#include "scenario_model.h"
#include "scenarios.h"
#include "screen_reading.h"
#include "terminal_scenario.h"
#include "terminal_session.h"

namespace {

using namespace scenario;
using harness::read_file;

std::string windows_program(const std::string& name) {
    return std::string(WINDOWS_PROGRAMS) + "/" + name;
}

// A path of this machine as Wine's programs name it.
std::string wine_path(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// What the stand-ins leave in the game directory of their own, which the
// game directory's names are counted without.
const std::set<std::string> stand_ins_logs = {"DEUSF.LOG", "ENVIRONMENT.LOG", "GAME.LOG",
                                              "RAN.LOG"};

std::string dos_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class WineScenario : public ::testing::TestWithParam<const row*> {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(launcher_directory());
        std::filesystem::copy_file(windows_program("balemire.exe"),
                                   launcher_directory() + "/balemire.exe");
    }
    void TearDown() override {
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
    read_only_mount read_only_;  // undone before the directory goes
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
    make_earlier_build(r, dir_);
    harness::Options o = terminal_options(r, dir_);
    o.program = WINE_PROGRAM;
    run_on_its_console(o, {launcher_directory() + "/balemire.exe"});
    o.set_env = {{"LC_ALL", "C.UTF-8"},
                 {"WINEPREFIX", WINE_PREFIX},
                 {"WINEDEBUG", "-all"},
                 {"STAND_IN_TOOL_HOLD", wine_path(dir_.record(let_tool_go))},
                 {"STAND_IN_GAME_HOLD", wine_path(dir_.record(let_game_go))},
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
    // A read-only mount only as root, for whom Wine writes wherever Linux
    // lets it.
    const std::string why_not = make_directory(r, wine, dir_, &read_only_, [&] {
        ASSERT_TRUE(run_as_nobody(&o)) << "no Wine prefix for nobody in " << nobody_home_;
    });
    if (HasFatalFailure()) return;
    if (!why_not.empty()) GTEST_SKIP() << why_not;

    // The stand-ins log their arguments in the game directory as they
    // start; a tool that is to be broken off has begun its file when it
    // holds 4 bytes.
    const auto tool_began_its_file = [&] {
        return exists(dir_.file("BALEM_fx.wad")) &&
               std::filesystem::file_size(dir_.file("BALEM_fx.wad")) == 4;
    };
    // Conhost reads the key, and so takes Ctrl-C for a key, once it has
    // put the terminal into raw mode.
    const auto waits_for_a_key = [](const harness::Session& now) {
        return now.screen_text().find(expected::press_key) != std::string::npos &&
               (now.terminal_mode().c_lflag & ICANON) == 0;
    };
    const terminal_host t = {wine, dir_.file("DEUSF.LOG"), dir_.file("GAME.LOG"),
                             tool_began_its_file, waits_for_a_key, std::chrono::seconds(60)};
    harness::Session s(o);
    terminal_play played;
    if (!play_on_terminal(where, r, t, dir_, s, &played)) return;
    const model_run& m = played.m;
    const int status = played.status;

    // How it ended, and what it left.
    if (!r.ends_by_break) {
        EXPECT_TRUE(screen_reading::exited_with(status, 0)) << where << "\n" << s.describe();
    }
    const tcflag_t kept = ICANON | ECHO | ISIG;
    EXPECT_EQ(s.terminal_mode().c_lflag & kept, s.initial_mode().c_lflag & kept)
        << where << ": the terminal's mode given back";
    EXPECT_EQ(names_in(dir_.game(), stand_ins_logs), files_afterwards(r, m))
        << where << ": the game directory";
    if (r.whole_build_left) {
        EXPECT_EQ(read_file(dir_.file("BALEM_FX.WAD")) + read_file(dir_.file("BALEM_fx.wad")),
                  expected::whole_wad())
            << where;
    }
    expect_runs_and_outputs(where, r, t, dir_, o, played);
    if (r.dir != directory::null_not_the_users && m.ran_tool()) {
        EXPECT_EQ(read_file(dir_.file("DEUSF.LOG")),
                  dos_lines({"-sprite", "-add", "bsprites.wad", "BALEM_fx.wad"}))
            << where;
    }
    if (m.reached[at_the_game]) {
        EXPECT_EQ(read_file(dir_.file("GAME.LOG")),
                  dos_lines({"-FILE", "BALEM_FX.WAD", "BALEMIRE.WAD"}))
            << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WineScenario, ::testing::ValuesIn(rows_played_on(wine)),
                         name_of);

}  // namespace
