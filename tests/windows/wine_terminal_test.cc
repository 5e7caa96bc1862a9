// The Windows build under Wine in a pseudo-terminal, read back through a
// terminal emulator: what the Windows host alone promises (which programs
// run, the player's own entries, two launchers at once, a tool that carries
// on after Ctrl-C, the console host on its own, the lock). The runs every
// host plays, with every screen compared with the model, are the scenario
// table's (wine_scenario_test.cc).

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
#include "expected_screens.h"
#include "game_directory.h"
#include "on_its_console.h"
#include "platform/host.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using expected::exit_line;
using screen_reading::cells;
using screen_reading::panel;
using screen_reading::read_file;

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

// Runs the launcher to its end, a key typed where it waits for one; it ends with 0.
void runs_to_its_end(harness::Session& s) {
    EXPECT_TRUE(s.wait_until([](const harness::Session& t) {
        return t.screen_text().find(expected::press_key) != std::string::npos ||
               t.screen_text().find(exit_line) != std::string::npos;
    })) << s.describe();
    if (s.screen_text().find(expected::press_key) != std::string::npos) s.send(" ");
    const int status = s.wait_exit();
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
}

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

// Ctrl-C while a tool runs that carries on after it: the launcher ends it
// two seconds later, removes what it left half-built and says that the
// installation was broken off. (A tool that ends of the Ctrl-C is the
// scenario table's, scenarios.h.) One press does it: a launcher that lost
// it would leave that tool running and its file behind.
TEST_F(WineTerminal, CtrlCWhileAToolRunsThatCarriesOnEndsItAfterOnePress) {
    make_game_directory();
    harness::Options o = options();
    o.set_env.push_back({"STAND_IN_TOOL_WAIT_FOR", "NEVER.TXT"});
    o.set_env.push_back({"STAND_IN_TOOL_BEAT", "TOOL.BEAT"});
    o.set_env.push_back({"STAND_IN_TOOL_IGNORES_CTRL_C", "1"});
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
    EXPECT_EQ(cells(s, 18, 21, 60), panel("   !! The installation was broken off;")) << s.describe();
    EXPECT_EQ(cells(s, 19, 21, 60), panel("      nothing half-built is left !!"));
    EXPECT_FALSE(exists(path("GAME.LOG")));
    EXPECT_EQ(s.row_text(24).substr(9, 37), exit_line);
}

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
    runs_to_its_end(s);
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
// directory as a reparse point, a link to a file as the file itself, which
// only its path tells from the game directory's own.)
// Of something outside, or a link to a name outside where nothing is.
enum users_entry_kind { hard_link, link_to_directory, link_to_file, link_to_nothing };
struct users_entry_case {
    const char* what;
    const char* name;  // in the game directory
    users_entry_kind kind;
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
    if (c.kind == hard_link) {
        write_file(outside, "mine\n");
        std::filesystem::create_hard_link(outside, path(c.name));
    } else if (c.kind == link_to_file) {
        write_file(outside, "mine\n");
        std::filesystem::create_symlink(outside, path(c.name));
    } else if (c.kind == link_to_nothing) {
        std::filesystem::create_symlink(outside, path(c.name));
    } else {
        std::filesystem::create_directory(outside);
        write_file(outside + "/mine.txt", "mine\n");
        std::filesystem::create_directory_symlink(outside, path(c.name));
    }
    harness::Session s(options());
    s.start();
    // A launcher that took the entry for its own installs and waits.
    runs_to_its_end(s);
    EXPECT_EQ(cells(s, 18, 21, 60), panel(c.panel_1)) << s.describe();
    EXPECT_EQ(cells(s, 19, 21, 60), panel(c.panel_2));
    EXPECT_EQ(exists(path("DEUSF.LOG")), c.tool_runs);
    EXPECT_FALSE(exists(path("GAME.LOG")));
    if (c.kind == hard_link) {
        EXPECT_EQ(read_file(outside), "mine\n");
        EXPECT_EQ(std::filesystem::hard_link_count(outside), 2u) << "the game directory's name stays";
    } else if (c.kind == link_to_file) {
        EXPECT_EQ(read_file(outside), "mine\n");
        EXPECT_TRUE(std::filesystem::is_symlink(path(c.name))) << "the link stays";
    } else if (c.kind == link_to_nothing) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)))
            << "made outside through the link";
        EXPECT_TRUE(std::filesystem::is_symlink(path(c.name))) << "the link stays";
    } else {
        EXPECT_EQ(read_file(outside + "/mine.txt"), "mine\n");
        EXPECT_TRUE(std::filesystem::is_symlink(path(c.name))) << "the link stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineUsersEntry,
    ::testing::Values(
        users_entry_case{"NullAHardLinkOfAFileOutside", "NULL", hard_link, false,
                         "   !! NULL is a link or not a ", "      plain file; not installed !!"},
        users_entry_case{"NullALinkToADirectoryOutside", "NULL", link_to_directory, false,
                         "   !! NULL is a link or not a ", "      plain file; not installed !!"},
        users_entry_case{"NullALinkToAFileOutside", "NULL", link_to_file, false,
                         "   !! NULL is a link or not a ", "      plain file; not installed !!"},
        users_entry_case{"NullALinkToNothingOutside", "NULL", link_to_nothing, false,
                         "   !! NULL is a link or not a ", "      plain file; not installed !!"},
        users_entry_case{"BalemFxWadALinkToADirectoryAndTheToolFails", "BALEM_fx.wad",
                         link_to_directory, true,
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
// made is said at once and stays, with what a link there leads to, and a
// file left behind is taken over and goes with the lock. (Wine run as root
// opens every file, so a file that may not be opened is not made here.)
struct wine_lock_case {
    const char* what;
    std::function<void(const std::string&)> make;  // puts something at the lock's name
    int outcome;                                     // a lock_outcome, as the probe prints it
    bool stays;
    bool makes_outside = false;                      // "mine\n" in the file "outside" by the game directory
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
    const std::string outside = dir_.root() + "/outside";
    if (c.makes_outside)
        EXPECT_EQ(read_file(outside), "mine\n") << "what the link leads to stays";
    else
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)))
            << "made outside through the lock's name";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineLock,
    ::testing::Values(
        wine_lock_case{"LeftBehind", [](const std::string& name) { write_file(name, ""); },
                       lock_held, false},
        wine_lock_case{"Directory",
                       [](const std::string& name) { std::filesystem::create_directory(name); },
                       lock_not_a_file, true},
        wine_lock_case{"ALinkToAFileOutside",
                       [](const std::string& name) {
                           const auto outside =
                               std::filesystem::path(name).parent_path().parent_path() / "outside";
                           write_file(outside.string(), "mine\n");
                           std::filesystem::create_symlink(outside, name);
                       },
                       lock_not_a_file, true, true},
        wine_lock_case{"ALinkToNothingOutside",
                       [](const std::string& name) {
                           std::filesystem::create_symlink(
                               std::filesystem::path(name).parent_path().parent_path() / "outside",
                               name);
                       },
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

// A BALEM_FX.WAD that is a link to a file outside is the user's: neither it
// nor what it leads to is removed (Wine shows it as that file).
TEST_F(WineHost, RemovesNeitherALinkNorWhatItLeadsTo) {
    const std::string outside = dir_.root() + "/outside";
    write_file(outside, "mine\n");
    std::filesystem::create_symlink(outside, path("BALEM_FX.WAD"));
    harness::Session s(probe({"remove", "BALEM_FX.WAD"}));
    run_to_end(s);
    EXPECT_NE(s.screen_text().find("remove " + std::to_string(nothing_to_remove)), std::string::npos)
        << s.describe();
    EXPECT_EQ(read_file(outside), "mine\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path("BALEM_FX.WAD")));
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
