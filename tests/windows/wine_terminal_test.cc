// The Windows build under Wine in a pseudo-terminal, read back through a
// terminal emulator. Wine's conhost draws the console on the terminal; these
// tests check that what it sends reads back as the screen the program drew,
// in place, in its colours, without disturbing what was around it.

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos_program_image.h"
#include "end_of_run_cases.h"
#include "end_of_run_checks.h"
#include "expected_screens.h"
#include "game_directory.h"
#include "on_its_console.h"
#include "platform/host.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using expected::exit_line;
using screen_reading::cells;
using screen_reading::pad;
using screen_reading::panel;
using screen_reading::read_file;
using screen_reading::repeated;

std::string windows_program(const std::string& name) {
    return std::string(WINDOWS_PROGRAMS) + "/" + name;
}

const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI palette index that a DOS text colour is drawn with. Conhost sends
// light grey (7) as the terminal's default colour.
int ansi_index(int dos_color) {
    if (dos_color == 7) return -1;
    return (dos_color & 8) + ansi[dos_color & 7];
}

int ansi_background(int dos_color) { return ansi[dos_color & 7]; }

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

class WineTerminal : public ::testing::Test {
  protected:
    // The launcher as a player installs it: balemire.exe in a folder of its
    // own, with adapters\ beside it only where a test puts them there.
    void SetUp() override {
        std::filesystem::create_directory(launcher_directory());
        std::filesystem::copy_file(windows_program("balemire.exe"), launcher_directory() + "/balemire.exe");
    }
    std::string launcher_directory() const { return dir_.root() + "/launcher"; }
    void install_adapters() const {
        const std::string adapters = launcher_directory() + "/adapters";
        std::filesystem::create_directory(adapters);
        std::filesystem::copy_file(windows_program("stand_in_tool.exe"), adapters + "/deusf.exe");
        std::filesystem::copy_file(windows_program("stand_in_game.exe"), adapters + "/DOOM2.exe");
    }
    // The add-on's own DEUSF.EXE and DOOM2.EXE, which Windows cannot run.
    void make_dos_game_directory() const {
        dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD", "DOOM2.WAD"});
        write_file(path("DEUSF.EXE"), dos_program_image());
        write_file(path("DOOM2.EXE"), dos_program_image());
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    // A game directory that lacks nothing: the stand-ins as the game and
    // the sprite tool, and the data files.
    void make_game_directory() const {
        dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD", "DOOM2.WAD"});
        std::filesystem::copy_file(windows_program("stand_in_game.exe"), path("DOOM2.EXE"));
        std::filesystem::copy_file(windows_program("stand_in_tool.exe"), path("DEUSF.EXE"));
    }

    harness::Options options() const {
        harness::Options o;
        o.program = WINE_PROGRAM;
        run_on_its_console(o, {launcher_directory() + "/balemire.exe"});
        o.directory = dir_.game();
        o.set_env = {{"LC_ALL", "C.UTF-8"}, {"WINEPREFIX", WINE_PREFIX}, {"WINEDEBUG", "-all"}};
        o.unset_env = {"LANG", "LANGUAGE", "STAND_IN_TOOL_STATUS", "DISPLAY", "WAYLAND_DISPLAY"};
        return o;
    }

    static int run_to_end(harness::Session& s) {
        s.start();
        return s.wait_exit();
    }

    harness::GameDirectory dir_;
};

TEST_F(WineTerminal, WithNothingThereTheWelcomeBoxAndTheProblemPanelAreShown) {
    harness::Session s(options());
    int status = run_to_end(s);
    ASSERT_TRUE(WIFEXITED(status)) << s.describe();
    EXPECT_EQ(WEXITSTATUS(status), 0);

    screen_reading::expect_welcome_and_missing_file_panel(s);
}

TEST_F(WineTerminal, EveryPartIsDrawnInItsDosColoursWithoutBlink) {
    struct {
        const char* what;
        int row, column;
        int text, background;
    } const cases[] = {
        {"welcome frame", 5, 20, 11, 1},
        {"welcome title", 5, 27, 11, 1},
        {"welcome side", 10, 61, 11, 1},
        {"welcome interior", 10, 40, 11, 1},
        // Grey on blue right after cyan on blue: the change conhost would
        // send without the background.
        {"welcome message", 7, 22, 7, 1},
        {"welcome message end", 7, 55, 7, 1},
        {"welcome interior after the message", 7, 57, 11, 1},
        {"panel frame", 17, 20, 15, 4},
        {"panel title, blinking in DOS", 17, 32, 15, 4},
        {"panel message", 18, 24, 15, 4},
        {"panel last interior column", 18, 60, 15, 4},
    };
    harness::Session s(options());
    run_to_end(s);
    for (const auto& c : cases) {
        harness::Cell cell = s.cell(c.row, c.column);
        EXPECT_EQ(cell.fg_index, ansi_index(c.text)) << c.what << "\n" << s.describe();
        EXPECT_EQ(cell.bg_index, ansi_background(c.background)) << c.what;
        EXPECT_FALSE(cell.blink || cell.bold || cell.reverse || cell.underline) << c.what;
    }
}

TEST_F(WineTerminal, WhatTheTerminalShowedStaysAroundWhatIsDrawn) {
    harness::Options o = options();
    for (int row = 1; row <= 25; ++row) {
        o.prefill += std::string(80, static_cast<char>('a' + row - 1));
        if (row < 25) o.prefill += "\r\n";
    }
    // Conhost takes the terminal's cursor for its top-left corner; the
    // drawing must land in place all the same.
    o.prefill += "\x1b[25;1H";
    harness::Session s(o);
    run_to_end(s);
    EXPECT_EQ(s.row_text(1), std::string(80, 'a')) << s.describe();
    EXPECT_EQ(s.row_text(4), std::string(80, 'd'));
    EXPECT_EQ(cells(s, 5, 20, 61), "╔══════ The BALEMIRE for DOOM ][ ════════╗");
    EXPECT_EQ(cells(s, 10, 1, 19), std::string(19, 'j'));
    EXPECT_EQ(cells(s, 10, 62, 80), std::string(19, 'j'));
    EXPECT_EQ(s.row_text(16), std::string(80, 'p'));
    EXPECT_EQ(cells(s, 17, 20, 61), "╔═══════════ The problem is: ════════════╗");
    EXPECT_EQ(s.row_text(22), std::string(80, 'v'));
    EXPECT_EQ(s.row_text(24), std::string(9, 'x') + exit_line + std::string(34, 'x'));
    EXPECT_EQ(s.row_text(25), std::string(80, 'y'));
    EXPECT_EQ(s.cell(1, 1).fg_index, -1) << "the user's colours untouched";
    EXPECT_EQ(s.cell(24, 10).bg_index, -1) << "the exit line in the user's colours";
}

TEST_F(WineTerminal, WithStandardOutputInAFileTheFileHoldsTheExitLineAlone) {
    harness::Options o = options();
    o.stdout_mode = harness::Options::Stream::file;
    o.stdout_file = path("out.txt");
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(read_file(o.stdout_file), std::string(exit_line) + "\r\n");
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! Can't find BALEMIRE.WAD ")) << s.describe();
    EXPECT_EQ(s.cursor_row(), 24) << "the cursor is left where the line would start";
    EXPECT_EQ(s.cursor_column(), 10);
}

TEST_F(WineTerminal, AFirstRunInstallsWaitsForAKeyAndStartsTheGame) {
    make_game_directory();
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_for_text(expected::press_key)) << s.describe();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cells(s, 6 + i, 22, 58), pad(expected::key_wait_window[i]))
            << "row " << 6 + i << "\n" << s.describe();
    EXPECT_TRUE(s.wait_until([](const harness::Session& t) {
        return t.cursor_row() == 14 && t.cursor_column() == 55;
    })) << "the cursor after the prompt\n" << s.describe();
    EXPECT_FALSE(std::ifstream(path("GAME.LOG")).good()) << "the game waits for the key";
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(s.row_text(row), std::string(80, ' ')) << "nothing but the screen, row " << row;

    s.send(" ");
    int status = s.wait_exit();
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(read_file(path("DEUSF.LOG")), "-sprite\r\n-add\r\nbsprites.wad\r\nBALEM_fx.wad\r\n");
    EXPECT_EQ(read_file(path("BALEM_fx.wad")).substr(0, 4), "PWAD");
    EXPECT_EQ(read_file(path("GAME.LOG")), "-FILE\r\nBALEM_FX.WAD\r\nBALEMIRE.WAD\r\n");
    // The last text drawn before the game was grey on blue; the game's
    // output and the exit line are in the user's colours all the same.
    EXPECT_EQ(cells(s, 21, 1, 46), std::string("stand-in game: ") + expected::game_arguments);
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line);
    for (auto [row, column] : {std::pair{21, 1}, {21, 15}, {21, 46}, {24, 10}, {24, 46}}) {
        EXPECT_EQ(s.cell(row, column).fg_index, -1) << row << "," << column;
        EXPECT_EQ(s.cell(row, column).bg_index, -1) << row << "," << column;
    }
}

TEST_F(WineTerminal, ALaterRunStartsTheGameAtOnceAndItsOutputIsInTheUsersColours) {
    make_game_directory();
    dir_.make_files({"BALEM_FX.WAD"});
    harness::Session s(options());
    int status = run_to_end(s);
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(cells(s, 11, 22, 58), pad("Attempting to start the BALEMIRE...")) << s.describe();
    // The last text drawn was grey on blue; the game's line must not be.
    EXPECT_EQ(cells(s, 21, 1, 46), std::string("stand-in game: ") + expected::game_arguments);
    for (int column : {1, 15, 46}) {
        EXPECT_EQ(s.cell(21, column).bg_index, -1) << "column " << column;
        EXPECT_EQ(s.cell(21, column).fg_index, -1) << "column " << column;
    }
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line);
    EXPECT_EQ(s.cell(24, 10).bg_index, -1);
}

TEST_F(WineTerminal, ASpriteToolThatFailsIsReportedAndItsHalfBuiltFileRemoved) {
    make_game_directory();
    harness::Options o = options();
    o.set_env.push_back({"STAND_IN_TOOL_STATUS", "3"});
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! The sprite tool failed with ")) << s.describe();
    EXPECT_EQ(cells(s, 19, 21, 60), panel("      exit status 3 !!"));
    EXPECT_TRUE(std::ifstream(path("DEUSF.LOG")).good()) << "the tool ran";
    EXPECT_FALSE(std::ifstream(path("BALEM_fx.wad")).good());
    EXPECT_FALSE(std::ifstream(path("GAME.LOG")).good());
}

TEST_F(WineTerminal, CtrlCAtTheKeyPromptEndsTheProgramBelowTheBoxAndGivesTheTerminalBack) {
    make_game_directory();
    harness::Session s(options());
    s.start();
    ASSERT_TRUE(s.wait_for_text(expected::press_key)) << s.describe();
    // Conhost reads the key, and so takes Ctrl-C for a key, once it has put
    // the terminal into raw mode; before that the terminal's own Ctrl-C
    // would end the program while it is still drawing.
    ASSERT_TRUE(s.wait_until([&](const harness::Session&) { return (s.terminal_mode().c_lflag & ICANON) == 0; }))
        << "the key wait has begun\n" << s.describe();
    s.send("\x03");
    EXPECT_TRUE(s.wait_until([](const harness::Session& t) {
        return t.cursor_row() == 24 && t.cursor_column() == 1;
    })) << "the cursor below the box\n" << s.describe();
    s.wait_exit();
    EXPECT_FALSE(std::ifstream(path("GAME.LOG")).good()) << "the game was not started";
    EXPECT_EQ(s.row_text(24).find(exit_line), std::string::npos) << s.describe();
    EXPECT_EQ(cells(s, 14, 22, 58), pad(expected::press_key)) << "the box is still whole";
    const tcflag_t kept = ICANON | ECHO | ISIG;
    EXPECT_EQ(s.terminal_mode().c_lflag & kept, s.initial_mode().c_lflag & kept);
}

// --- The end of a run, from the table every host's runner shares ----------

std::vector<expected::game_output_case> answering_cases() {
    std::vector<expected::game_output_case> cases;
    // The console always says where its cursor is.
    for (const expected::game_output_case& c : expected::game_output_cases)
        if (c.terminal_answers) cases.push_back(c);
    return cases;
}

class WineGameOutput : public WineTerminal,
                       public ::testing::WithParamInterface<expected::game_output_case> {};

TEST_P(WineGameOutput, LeavesEveryLineOfTheGameAndTheExitLineAloneUnderThem) {
    const expected::game_output_case& c = GetParam();
    make_game_directory();
    dir_.make_files({"BALEM_FX.WAD"});
    harness::Options o = options();
    o.rows = c.rows;
    o.columns = c.columns;
    o.prefill = end_of_run::older_lines(c.older_lines);
    o.set_env.push_back({"STAND_IN_GAME_LINES", std::to_string(c.game_lines)});
    if (c.last_line_open) o.set_env.push_back({"STAND_IN_GAME_LAST_OPEN", "1"});
    harness::Session s(o);
    EXPECT_TRUE(screen_reading::exited_with(run_to_end(s), 0)) << s.describe();
    end_of_run::expect_exit_line_under_the_game(s, c);
}

INSTANTIATE_TEST_SUITE_P(Cases, WineGameOutput, ::testing::ValuesIn(answering_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class WineToolEnd : public WineTerminal,
                    public ::testing::WithParamInterface<expected::tool_end_case> {
  protected:
    void TearDown() override {
        if (mounted_) umount2(dir_.game().c_str(), MNT_DETACH);
    }
    bool mounted_ = false;
};

TEST_P(WineToolEnd, ShowsItsPanelAtOnceAndLeavesNoBuild) {
    const expected::tool_end_case& c = GetParam();
    using expected::tool_does;
    make_game_directory();
    harness::Options o = options();
    switch (c.what) {
        case tool_does::fail_talking_on_both_streams:
            o.set_env.push_back({"STAND_IN_TOOL_TALK", "1"});
            o.set_env.push_back({"STAND_IN_TOOL_STATUS", "2"});
            break;
        case tool_does::build_nothing:
            o.set_env.push_back({"STAND_IN_TOOL_BUILDS", "0"});
            break;
        case tool_does::get_broken_off:  // WineCtrlCWhileTheToolRuns
            break;
        case tool_does::meet_an_unwritable_directory:
            // As root, for whom Wine writes wherever Linux lets it: a
            // read-only bind mount, which Wine reports as access denied.
            if (geteuid() != 0) {
                chmod(dir_.game().c_str(), 0555);
            } else if (mount(dir_.game().c_str(), dir_.game().c_str(), nullptr, MS_BIND, nullptr) == 0) {
                mounted_ = true;
                if (mount(nullptr, dir_.game().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                          nullptr) != 0)
                    GTEST_SKIP() << "this machine cannot make a bind mount read-only";
            } else {
                GTEST_SKIP() << "this machine cannot make a bind mount";
            }
            break;
        case tool_does::meet_an_unwritable_null:
            // Wine as root writes a read-only file: another user's case is
            // WineAsAnotherUser's.
            if (geteuid() == 0) GTEST_SKIP() << "root may write any NULL; see WineAsAnotherUser";
            write_file(path("NULL"), "an earlier run's\r\n");
            chmod(path("NULL").c_str(), 0444);
            break;
    }
    harness::Session s(o);
    s.start();
    const int status = s.wait_exit(std::chrono::seconds(60));
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    end_of_run::expect_tool_end_panel(s, c);
    EXPECT_FALSE(exists(path("BALEM_fx.wad"))) << "no build left";
    EXPECT_FALSE(exists(path("GAME.LOG"))) << "no game";
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line);
    if (c.what == tool_does::fail_talking_on_both_streams) {
        EXPECT_EQ(read_file(path("NULL")), std::string("stand-in sprite tool\r\n") +
                                               expected::tool_says_on_output + "\r\n" +
                                               expected::tool_says_on_error + "\r\n");
    }
    if (c.what == tool_does::meet_an_unwritable_directory) {
        EXPECT_FALSE(exists(path("NULL"))) << "nothing made";
        EXPECT_FALSE(exists(path("DEUSF.LOG"))) << "the tool did not run";
    }
}

// Ctrl-C while the tool builds is WineCtrlCWhileTheToolRuns's, with a tool
// that ends and one that carries on.
std::vector<expected::tool_end_case> wine_tool_end_cases() {
    std::vector<expected::tool_end_case> cases;
    for (const expected::tool_end_case& c : expected::tool_end_cases)
        if (c.what != expected::tool_does::get_broken_off) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, WineToolEnd, ::testing::ValuesIn(wine_tool_end_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The two cases of a game folder, or a NULL in it, that this user may not
// write, run as another user (nobody) under a Wine prefix of that user's
// own: Wine runs a user's programs only in a prefix that the user owns.
class WineAsAnotherUser : public WineTerminal,
                          public ::testing::WithParamInterface<expected::tool_end_case> {
  protected:
    static void SetUpTestSuite() {
        if (geteuid() != 0) return;
        char pattern[] = "/tmp/balemire-wine-nobody-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        home_ = pattern;
        chmod(home_.c_str(), 0755);
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || chown(home_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return;
        const std::string command =
            "setpriv --reuid=nobody --regid=nogroup --clear-groups env -u DISPLAY "
            "-u WAYLAND_DISPLAY HOME='" + home_ + "' WINEPREFIX='" + home_ +
            "/prefix' WINEDEBUG=-all wineboot -i </dev/null >/dev/null 2>&1";
        prefix_made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        if (home_.empty()) return;
        const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups env "
                                    "WINEPREFIX='" + home_ + "/prefix' wineserver -k "
                                    "</dev/null >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            // No server was left running.
        }
        const std::string problem = harness::remove_all_below(home_);
        if (!problem.empty()) ADD_FAILURE() << problem;
    }
    harness::Options as_nobody() const {
        harness::Options o = options();
        chmod(dir_.root().c_str(), 0755);
        o.program = "/usr/bin/setpriv";
        o.args.insert(o.args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                       WINE_PROGRAM});
        for (auto& variable : o.set_env)
            if (variable.first == "WINEPREFIX") variable.second = home_ + "/prefix";
        o.set_env.push_back({"HOME", home_});
        return o;
    }

    static std::string home_;
    static bool prefix_made_;
};

std::string WineAsAnotherUser::home_;
bool WineAsAnotherUser::prefix_made_ = false;

std::vector<expected::tool_end_case> unwritable_cases() {
    std::vector<expected::tool_end_case> cases;
    for (const expected::tool_end_case& c : expected::tool_end_cases)
        if (c.what == expected::tool_does::meet_an_unwritable_directory ||
            c.what == expected::tool_does::meet_an_unwritable_null)
            cases.push_back(c);
    return cases;
}

TEST_P(WineAsAnotherUser, GetsThePanelBeforeAnythingIsBuilt) {
    const expected::tool_end_case& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_TRUE(prefix_made_) << "no Wine prefix for nobody in " << home_;
    make_game_directory();
    if (c.what == expected::tool_does::meet_an_unwritable_null) {
        chmod(dir_.game().c_str(), 0777);  // nobody may make files there
        write_file(path("NULL"), "an earlier run's\r\n");
        chmod(path("NULL").c_str(), 0600);  // but not write root's NULL
    }
    harness::Session s(as_nobody());
    EXPECT_TRUE(screen_reading::exited_with(run_to_end(s), 0)) << s.describe();
    end_of_run::expect_tool_end_panel(s, c);
    EXPECT_FALSE(exists(path("DEUSF.LOG"))) << "the tool did not run";
    EXPECT_FALSE(exists(path("BALEM_fx.wad")));
    EXPECT_FALSE(exists(path("BALEM_FX.LCK"))) << "no lock left";
    if (c.what == expected::tool_does::meet_an_unwritable_null) {
        EXPECT_EQ(read_file(path("NULL")), "an earlier run's\r\n") << "left as it was";
    } else {
        EXPECT_FALSE(exists(path("NULL")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WineAsAnotherUser, ::testing::ValuesIn(unwritable_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C while the tool runs is the tool's: it ends, and the launcher
// removes what it left half-built and says that the installation was
// broken off: the table's case (end_of_run_cases.h) under Wine. A tool that
// carries on after it is ended by the launcher two seconds later. One press
// does it: a launcher that lost it would leave that tool running and its
// file behind.
struct ctrl_c_case {
    const char* what;
    bool tool_carries_on;
};
void PrintTo(const ctrl_c_case& c, std::ostream* out) { *out << c.what; }

class WineCtrlCWhileTheToolRuns : public WineTerminal, public ::testing::WithParamInterface<ctrl_c_case> {};

TEST_P(WineCtrlCWhileTheToolRuns, LeavesNoHalfBuiltFileAfterOnePress) {
    make_game_directory();
    harness::Options o = options();
    o.set_env.push_back({"STAND_IN_TOOL_WAIT_FOR", "NEVER.TXT"});
    o.set_env.push_back({"STAND_IN_TOOL_BEAT", "TOOL.BEAT"});
    if (GetParam().tool_carries_on) o.set_env.push_back({"STAND_IN_TOOL_IGNORES_CTRL_C", "1"});
    harness::Session s(o);
    s.start();
    ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
        return exists(path("BALEM_fx.wad")) && std::filesystem::file_size(path("BALEM_fx.wad")) == 4;
    })) << "the tool has begun its file\n" << s.describe();
    // (TOOL.BEAT is in the game directory; this test lists nothing there.)
    const std::string beat_at_the_press = read_file(path("TOOL.BEAT"));
    auto since_the_press = [&] {
        return "the tool counted " + beat_at_the_press + " at the press, " + read_file(path("TOOL.BEAT")) +
               " now\n";
    };
    s.send("\x03");
    int status = s.wait_exit(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(status)) << since_the_press() << s.describe();
    EXPECT_FALSE(exists(path("BALEM_fx.wad"))) << since_the_press() << s.describe();
    // Windows' cmd gives back the tool's status, Wine's cmd 0: either way
    // the panel says what became of the build.
    for (const expected::tool_end_case& c : expected::tool_end_cases)
        if (c.what == expected::tool_does::get_broken_off) end_of_run::expect_tool_end_panel(s, c);
    EXPECT_FALSE(exists(path("GAME.LOG")));
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineCtrlCWhileTheToolRuns,
    ::testing::Values(ctrl_c_case{"TheToolEnds", false}, ctrl_c_case{"TheToolCarriesOn", true}),
    [](const ::testing::TestParamInfo<ctrl_c_case>& info) { return std::string(info.param.what); });

// Which programs run: the adapters beside the launcher win over the game
// directory's DOS programs; without them, a DOS program is named in a
// panel and nothing runs; other programs of the game directory run as
// they always did, in the player's environment.
struct program_case {
    const char* what;
    bool adapters;
    bool dos_programs;  // the add-on's DEUSF.EXE and DOOM2.EXE, else stand-ins
    bool installed;     // a whole BALEM_FX.WAD is there: a later run
    const char* panel_1;  // nullptr: no panel
    const char* panel_2;
    std::vector<std::string> ran;  // the ends of the paths of what ran, in order
    const char* no_default_current_directory;  // as the tool saw it
};

void PrintTo(const program_case& c, std::ostream* out) { *out << c.what; }

const char adapter_tool[] = "\\launcher\\adapters\\deusf.exe";
const char adapter_game[] = "\\launcher\\adapters\\doom2.exe";
const char own_tool[] = "\\game\\deusf.exe";
const char own_game[] = "\\game\\doom2.exe";

// The lines of LOG, each cut to the length of the one in LIKE at its place,
// in lower case.
std::vector<std::string> programs_that_ran(const std::string& log, const std::vector<std::string>& like) {
    std::vector<std::string> ran;
    std::istringstream lines(log);
    std::string line;
    for (size_t i = 0; std::getline(lines, line); ++i) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t keep = i < like.size() ? like[i].size() : line.size();
        std::string end = line.size() > keep ? line.substr(line.size() - keep) : line;
        std::transform(end.begin(), end.end(), end.begin(), ::tolower);
        ran.push_back(end);
    }
    return ran;
}

class WinePrograms : public WineTerminal, public ::testing::WithParamInterface<program_case> {};

TEST_P(WinePrograms, RunOnlyWhereWindowsCan) {
    const program_case& c = GetParam();
    if (c.dos_programs)
        make_dos_game_directory();
    else
        make_game_directory();
    if (c.adapters) install_adapters();
    if (c.installed) dir_.make_files({"BALEM_FX.WAD"});
    harness::Session s(options());
    s.start();
    EXPECT_TRUE(s.wait_until([](const harness::Session& t) {
        return t.screen_text().find(expected::press_key) != std::string::npos ||
               t.screen_text().find(exit_line) != std::string::npos;
    })) << s.describe();
    if (s.screen_text().find(expected::press_key) != std::string::npos) s.send(" ");
    int status = s.wait_exit();
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    if (c.panel_1 != nullptr) {
        EXPECT_EQ(cells(s, 18, 21, 60), panel(c.panel_1)) << s.describe();
        EXPECT_EQ(cells(s, 19, 21, 60), panel(c.panel_2));
    } else {
        EXPECT_EQ(s.screen_text().find("The problem is:"), std::string::npos) << s.describe();
    }
    const std::string ran = exists(path("RAN.LOG")) ? read_file(path("RAN.LOG")) : "";
    EXPECT_EQ(programs_that_ran(ran, c.ran), c.ran) << ran << s.describe();
    const bool tool_ran = exists(path("DEUSF.LOG"));
    if (tool_ran) {
        EXPECT_EQ(read_file(path("DEUSF.LOG")), "-sprite\r\n-add\r\nbsprites.wad\r\nBALEM_fx.wad\r\n");
        std::istringstream environment(read_file(path("ENVIRONMENT.LOG")));
        std::string first_on_path, no_default;
        std::getline(environment, first_on_path);
        std::getline(environment, no_default);
        EXPECT_EQ(no_default, std::string(c.no_default_current_directory) + "\r");
        if (c.adapters) {
            EXPECT_EQ(programs_that_ran(first_on_path, {"\\launcher\\adapters"}),
                      std::vector<std::string>{"\\launcher\\adapters"})
                << "the adapters first on PATH: " << first_on_path;
        }
    }
    if (exists(path("GAME.LOG"))) {
        EXPECT_EQ(read_file(path("GAME.LOG")), "-FILE\r\nBALEM_FX.WAD\r\nBALEMIRE.WAD\r\n");
    }
    if (!tool_ran && !c.installed) {
        EXPECT_FALSE(exists(path("BALEM_fx.wad")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinePrograms,
    ::testing::Values(
        program_case{"AdaptersWinOverDosPrograms", true, true, false, nullptr, nullptr,
                     {adapter_tool, adapter_game}, "1"},
        program_case{"AdaptersWinOverWindowsPrograms", true, false, false, nullptr, nullptr,
                     {adapter_tool, adapter_game}, "1"},
        program_case{"AdaptersPlayALaterRun", true, true, true, nullptr, nullptr, {adapter_game}, ""},
        program_case{"DosToolWithoutAdapters", false, true, false,
                     "   !! DEUSF.EXE is for DOS, not this ",
                     "      Windows: install the adapters !!", {}, ""},
        program_case{"DosGameWithoutAdapters", false, true, true,
                     "   !! DOOM2.EXE is for DOS; install a ",
                     "      DOOM engine and the adapters !!", {}, ""},
        program_case{"GameDirectoryProgramsWithoutAdapters", false, false, false, nullptr, nullptr,
                     {own_tool, own_game}, "(unset)"}),
    [](const ::testing::TestParamInfo<program_case>& info) { return std::string(info.param.what); });

// What is the player's own is never written through or removed: a NULL
// that is a hard link of a file elsewhere (cmd's "> NULL" would overwrite
// that file) or a link to a directory stops the installation before the
// tool runs; a BALEM_FX.WAD that is a link to a directory, which the tool
// cannot build over, stays when the tool fails. (Wine shows a link to a
// directory as a reparse point, a link to a file as the file itself.)
struct users_entry_case {
    const char* what;
    const char* name;  // in the game directory
    bool hard_link;    // else a symbolic link to a directory outside
    bool tool_runs;
    const char* panel_1;
    const char* panel_2;
};

void PrintTo(const users_entry_case& c, std::ostream* out) { *out << c.what; }

class WineUsersEntry : public WineTerminal, public ::testing::WithParamInterface<users_entry_case> {};

TEST_P(WineUsersEntry, IsNeitherWrittenThroughNorRemoved) {
    const users_entry_case& c = GetParam();
    make_game_directory();
    const std::string outside = dir_.root() + "/outside";
    if (c.hard_link) {
        write_file(outside, "mine\n");
        std::filesystem::create_hard_link(outside, path(c.name));
    } else {
        std::filesystem::create_directory(outside);
        write_file(outside + "/mine.txt", "mine\n");
        std::filesystem::create_directory_symlink(outside, path(c.name));
    }
    harness::Session s(options());
    s.start();
    // A launcher that took the entry for its own installs and waits.
    EXPECT_TRUE(s.wait_until([](const harness::Session& t) {
        return t.screen_text().find(expected::press_key) != std::string::npos ||
               t.screen_text().find(exit_line) != std::string::npos;
    })) << s.describe();
    if (s.screen_text().find(expected::press_key) != std::string::npos) s.send(" ");
    int status = s.wait_exit();
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(cells(s, 18, 21, 60), panel(c.panel_1)) << s.describe();
    EXPECT_EQ(cells(s, 19, 21, 60), panel(c.panel_2));
    EXPECT_EQ(exists(path("DEUSF.LOG")), c.tool_runs);
    EXPECT_FALSE(exists(path("GAME.LOG")));
    if (c.hard_link) {
        EXPECT_EQ(read_file(outside), "mine\n");
        EXPECT_EQ(std::filesystem::hard_link_count(outside), 2u) << "the game directory's name stays";
    } else {
        EXPECT_EQ(read_file(outside + "/mine.txt"), "mine\n");
        EXPECT_TRUE(std::filesystem::is_symlink(path(c.name))) << "the link stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineUsersEntry,
    ::testing::Values(
        users_entry_case{"NullAHardLinkOfAFileOutside", "NULL", true, false,
                         "   !! NULL is a link or not a ", "      plain file; not installed !!"},
        users_entry_case{"NullALinkToADirectoryOutside", "NULL", false, false,
                         "   !! NULL is a link or not a ", "      plain file; not installed !!"},
        users_entry_case{"BalemFxWadALinkToADirectoryAndTheToolFails", "BALEM_fx.wad", false, true,
                         "   !! The sprite tool failed with ", "      exit status 3 !!"}),
    [](const ::testing::TestParamInfo<users_entry_case>& info) { return std::string(info.param.what); });

// Two launchers started at once in one game directory: one installs, the
// other says that it waits, then finds the add-on installed and plays; the
// lock leaves nothing behind.
TEST_F(WineTerminal, TwoLaunchersAtOnceInstallOnce) {
    make_game_directory();
    harness::Options o = options();
    o.set_env.push_back({"STAND_IN_TOOL_WAIT_FOR", "GO.TXT"});
    harness::Session first(o), second(o);
    first.start();
    ASSERT_TRUE(first.wait_until([&](const harness::Session&) { return exists(path("DEUSF.LOG")); })) << first.describe();
    second.start();
    EXPECT_TRUE(second.wait_for_text("Waiting for another installation..")) << second.describe();
    write_file(path("GO.TXT"), "");
    ASSERT_TRUE(first.wait_for_text(expected::press_key)) << first.describe();
    EXPECT_TRUE(second.wait_for_text("Attempting to start the BALEMIRE...")) << second.describe();
    second.wait_exit();
    first.send(" ");
    first.wait_exit();
    EXPECT_EQ(read_file(path("DEUSF.LOG")), "-sprite\r\n-add\r\nbsprites.wad\r\nBALEM_fx.wad\r\n")
        << "the tool ran once";
    EXPECT_EQ(second.screen_text().find("The problem is:"), std::string::npos) << second.describe();
    EXPECT_NE(second.screen_text().find(exit_line), std::string::npos) << second.describe();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.game()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"BALEMIRE.WAD", "BALEM_fx.wad", "BSPRITES.WAD", "DEUSF.EXE",
                                              "DEUSF.LOG", "DOOM2.EXE", "DOOM2.WAD", "ENVIRONMENT.LOG",
                                              "GAME.LOG", "GO.TXT", "NULL", "RAN.LOG"}));
}

// Started by wine from a shell, the launcher has the console alone, as a
// double-clicked one has; but Wine draws it on the terminal, whose window
// stays when the program ends: no key is waited for there.
TEST_F(WineTerminal, AloneOnTheConsoleOfAUnixTerminalItWaitsForNoKeyAtTheEnd) {
    make_game_directory();
    dir_.make_files({"BALEM_FX.WAD"});
    harness::Options o = options();
    o.args = {launcher_directory() + "/balemire.exe"};
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_NE(s.screen_text().find(exit_line), std::string::npos) << s.describe();
    EXPECT_EQ(s.output().find(expected::close_window_prompt), std::string::npos) << s.describe();
}

TEST_F(WineTerminal, ASmallTerminalShowsTheScreenClipped) {
    harness::Options o = options();
    o.rows = 10;
    o.columns = 40;
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(s.output().find("\x1b[11;"), std::string::npos) << "no row beyond the terminal";
    EXPECT_EQ(s.output().find(";41H"), std::string::npos) << "no column beyond it";
    EXPECT_NE(s.screen_text().find("╔══════ The BALEMIRE "), std::string::npos) << s.describe();
    EXPECT_NE(s.screen_text().find("The BALEMIRE for DOOM ][ exitin"), std::string::npos);
}

// The host on its own, driven by host_probe: cases that the launcher's own
// screens do not reach.
class WineHost : public WineTerminal {
  protected:
    // A terminal full of letters, row 1 'a' to row 25 'y', with the cursor
    // on the last row as a shell leaves it.
    harness::Options probe(const std::vector<std::string>& steps) const {
        harness::Options o = options();
        std::vector<std::string> command{windows_program("host_probe.exe")};
        command.insert(command.end(), steps.begin(), steps.end());
        run_on_its_console(o, command);
        for (int row = 1; row <= 25; ++row) {
            o.prefill += std::string(80, static_cast<char>('a' + row - 1));
            if (row < 25) o.prefill += "\r\n";
        }
        o.prefill += "\x1b[25;1H";
        return o;
    }
};

TEST_F(WineHost, CellsOnTheTopRowsOfTheFirstUpdateLandInPlace) {
    harness::Session s(probe({"cell", "1", "1", "41", "1e", "cell", "2", "5", "42", "1e",
                              "cell", "6", "1", "43", "1e", "cursor", "2", "6", "update"}));
    run_to_end(s);
    EXPECT_EQ(s.row_text(1), "A" + std::string(79, 'a')) << s.describe();
    EXPECT_EQ(s.row_text(2), "bbbbB" + std::string(75, 'b'));
    EXPECT_EQ(s.row_text(6), "C" + std::string(79, 'f'));
    EXPECT_EQ(s.row_text(25), std::string(80, 'y')) << "nothing scrolled";
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_column(), 6);
}

// Where the exit line began is known to the rest of the host: what is to
// follow it on the console goes on the row under it.
TEST_F(WineHost, SaysWhereTheExitLineBegan) {
    harness::Session s(probe({"cell", "3", "3", "41", "1e", "cursor", "24", "10", "update",
                              "print", "EXIT", "placed"}));
    run_to_end(s);
    EXPECT_NE(s.screen_text().find("placed 24 10"), std::string::npos) << s.describe();
    // The line that says so came on the row under it and scrolled once.
    EXPECT_EQ(s.row_text(23).substr(0, 13), std::string(9, 'x') + "EXIT") << s.describe();
    EXPECT_EQ(s.row_text(24).substr(0, 12), "placed 24 10");
}

TEST_F(WineHost, AnUpdateWithOnlyTheCursorScrollsNothing) {
    harness::Session s(probe({"cursor", "5", "10", "update"}));
    run_to_end(s);
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(s.row_text(row), std::string(80, static_cast<char>('a' + row - 1)))
            << "row " << row << "\n" << s.describe();
}

TEST_F(WineHost, ABlankInPlainGreyLeavesWhatIsRightOfIt) {
    harness::Session s(probe({"cell", "3", "50", "20", "07", "cursor", "10", "1", "update"}));
    run_to_end(s);
    EXPECT_EQ(s.row_text(3), std::string(49, 'c') + " " + std::string(30, 'c')) << s.describe();
}

TEST_F(WineHost, EveryAttributeReadsBackInItsColours) {
    // 16 rows of 16 cells "Ab", attribute 0x00 at the top left, 0xFF at the
    // bottom right, three columns apart.
    harness::Session s(probe({"colors", "cursor", "20", "1", "update"}));
    run_to_end(s);
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int row = 1 + attribute / 16, column = 1 + (attribute % 16) * 3;
        const int text = attribute & 0x0F, background = (attribute >> 4) & 7;
        for (int c : {column, column + 1}) {
            harness::Cell cell = s.cell(row, c);
            EXPECT_EQ(cell.text, c == column ? "A" : "b") << row << "," << c << "\n" << s.describe();
            EXPECT_EQ(cell.fg_index, ansi_index(text)) << "attribute " << attribute;
            if (background == 0)
                EXPECT_TRUE(cell.bg_index == 0 || cell.bg_index == -1) << "attribute " << attribute;
            else
                EXPECT_EQ(cell.bg_index, ansi_background(background)) << "attribute " << attribute;
        }
        EXPECT_EQ(s.cell(row, column + 2).text, std::string(1, static_cast<char>('a' + row - 1)))
            << "the column between is left";
    }
}

// The installation lock, taken and given up by the probe: what no launcher
// made is said at once and stays, and a file left behind is taken over and
// goes with the lock. (Wine run as root opens every file, so a file that
// may not be opened is not made here; and Wine shows a Unix link as what it
// points to, so a link is not one either.)
struct wine_lock_case {
    const char* what;
    std::function<void(const std::string&)> make;  // puts something at the lock's name
    int outcome;                                     // a lock_outcome, as the probe prints it
    bool stays;
};
void PrintTo(const wine_lock_case& c, std::ostream* out) { *out << c.what; }

class WineLock : public WineHost, public ::testing::WithParamInterface<wine_lock_case> {};

TEST_P(WineLock, IsTakenOverOrSaidAtOnce) {
    const wine_lock_case& c = GetParam();
    const std::string lock_file = path("BALEM_FX.LCK");
    c.make(lock_file);
    harness::Session s(probe({"lock", "lock-waiting", "unlock"}));
    const int status = run_to_end(s);
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    const std::string outcome = std::to_string(c.outcome);
    EXPECT_NE(s.screen_text().find("lock " + outcome), std::string::npos) << s.describe();
    EXPECT_NE(s.screen_text().find("lock-waiting " + outcome), std::string::npos) << s.describe();
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(lock_file)), c.stays);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineLock,
    ::testing::Values(
        wine_lock_case{"LeftBehind", [](const std::string& name) { write_file(name, ""); },
                       lock_held, false},
        wine_lock_case{"Directory",
                       [](const std::string& name) { std::filesystem::create_directory(name); },
                       lock_not_a_file, true}),
    [](const ::testing::TestParamInfo<wine_lock_case>& info) { return std::string(info.param.what); });

// Before it runs a command the launcher clears the private directories that
// adapters killed outright left in the game directory, with what is in them;
// one that an adapter still holds stays, and so does whatever only looks like
// one (a file of such a name, a name of another form).
TEST_F(WineHost, LeftoversOfAKilledAdapterGoBeforeACommandLiveOnesStay) {
    const std::vector<std::string> leftovers = {".deusf-999999.aB3xYz", ".DOOM2-1.Qw12er"};
    const std::vector<std::string> others = {".deusf-1.Lk4dNs", ".deusf-1.aB3xYz7", "deusf-1.aB3xYz"};
    for (const std::vector<std::string>* names : {&leftovers, &others})
        for (const std::string& name : *names) std::filesystem::create_directory(path(name));
    write_file(path(".deusf-999999.aB3xYz/BALEM_fx.wad"), "half of it");
    write_file(path(".DOOM2-2.Zx98cv"), "a file of that name");
    harness::Session holder(probe({"hold", ".deusf-1.Lk4dNs", "key"}));
    holder.start();
    ASSERT_TRUE(holder.wait_for_text("hold 1")) << holder.describe();

    harness::Session s(probe({"run", "rem"}));
    run_to_end(s);
    EXPECT_NE(s.screen_text().find("run " + std::to_string(command_ran) + " status 0"),
              std::string::npos)
        << s.describe();
    for (const std::string& name : leftovers) EXPECT_FALSE(exists(path(name))) << name;
    for (const std::string& name : others) EXPECT_TRUE(exists(path(name))) << name;
    EXPECT_TRUE(exists(path(".DOOM2-2.Zx98cv")));
    holder.send(" ");
    holder.wait_exit();
}

// While one probe holds the lock, another finds it taken, waiting or not;
// the file goes with the holder's handle.
TEST_F(WineHost, ALockThatAnotherHoldsIsTakenUntilItsHandleCloses) {
    harness::Session holder(probe({"lock", "key", "unlock"}));
    holder.start();
    ASSERT_TRUE(holder.wait_for_text("lock " + std::to_string(lock_held))) << holder.describe();
    harness::Session other(probe({"lock", "lock-waiting"}));
    run_to_end(other);
    const std::string taken = std::to_string(lock_taken);
    EXPECT_NE(other.screen_text().find("lock " + taken), std::string::npos) << other.describe();
    EXPECT_NE(other.screen_text().find("lock-waiting " + taken), std::string::npos)
        << other.describe();
    EXPECT_TRUE(exists(path("BALEM_FX.LCK")));
    holder.send(" ");
    holder.wait_exit();
    EXPECT_FALSE(exists(path("BALEM_FX.LCK")));
}

}  // namespace
