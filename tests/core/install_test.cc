// A first run and a later run against the fake host: the free-space check,
// the sprite tool, the key and the game, in order and on the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "expected_screens.h"
#include "fake_host.h"

namespace {

using expected::credit_line;
using expected::game_command;
using expected::pad;
using expected::panel;
using expected::tool_command;

// The game directory before a first run; the tool builds BALEM_fx.wad.
void first_run_directory() {
    // The files that both the tool and the game need, without BALEM_FX.WAD: its absence is what
    // makes this a first run. The first test loops over the same five names, so a change to one
    // list has to be made in the other.
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE",
                             "DOOM2.WAD"})
        fake::add_file(name);
    // The fake host hands each command line to this handler and takes the result as the command's
    // exit status. The tool's line is the one that creates a file; the game's line just ends with
    // 0. Tests that need a failing or interrupted command replace the handler after SetUp.
    fake::host().on_command = [](const std::string& line) {
        if (line == tool_command) fake::add_file("BALEM_fx.wad");
        return 0;
    };
}

// The host is one shared object, so files, settings and recorded calls would carry over from test
// to test if each did not begin with a reset. A test changes the host after SetUp and before
// run_program.
class FirstRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset has to come first: the files and the handler are then put on a fresh host.
        fake::reset();
        first_run_directory();
    }
};

// Calls are recorded as text, a command being the word "command", a space and the line. These two
// strings are whole entries of that list, ready for times and first_call, whereas
// calls_of("command") gives the lines without the prefix.
const std::string tool_call = std::string("command ") + tool_command;
const std::string game_call = std::string("command ") + game_command;

// How often a call was made.
size_t times(const std::string& call) {
    const std::vector<std::string>& calls = fake::host().calls;
    // An entry counts when the whole text is equal, so "lock" does not also count "lock waiting".
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// The order a first run promises; other calls may come between and around.
TEST_F(FirstRun, ChecksTheFilesThenRunsTheToolThenWaitsForTheKeyThenStartsTheGame) {
    EXPECT_EQ(fake::run_program(), 0);
    // Once each matters for the comparisons below: first_call looks at the first occurrence, and a
    // second tool run or a second unlock later on would go unnoticed by them.
    for (const std::string& call : {tool_call, std::string("key"), game_call,
                                    std::string("lock"), std::string("unlock")})
        EXPECT_EQ(times(call), 1u) << call;
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE",
                             "DOOM2.WAD"}) {
        // first_call gives a position in the list of calls, so a smaller number means earlier.
        const size_t checked = fake::first_call(std::string("exists ") + name);
        EXPECT_LT(checked, fake::first_call(tool_call)) << name << " is checked before the tool";
        EXPECT_GT(checked, fake::first_call("lock")) << name << " is checked under the lock";
    }
    EXPECT_LT(fake::first_call("free space"), fake::first_call(tool_call));
    EXPECT_LT(fake::first_call(tool_call), fake::first_call("key"));
    EXPECT_LT(fake::first_call(tool_call), fake::first_call("unlock"))
        << "the lock is held while the tool runs";
    EXPECT_LT(fake::first_call("unlock"), fake::first_call("key"))
        << "the lock is given up before the key wait";
    EXPECT_LT(fake::first_call("key"), fake::first_call(game_call));
    EXPECT_EQ(fake::host().calls.back(), "exit 0");
    // The exit line is the last call but one, directly before "exit 0": in a run of 20 calls they
    // stand at positions 18 and 19.
    EXPECT_EQ(fake::last_call("stdout " + expected::exit_output()), fake::host().calls.size() - 2)
        << "the exit line comes last";
}

TEST_F(FirstRun, WhileTheToolRunsTheWindowShowsTheProgress) {
    // The window is 37 columns wide, 22 to 58. The text around the count takes 18 + 6 characters,
    // so 12 digits make a row of 36, which still fits on one row.
    fake::host().free_bytes = 123456789012LL;  // 12 digits
    fake::run_program();
    const fake::terminal_update& screen = fake::update_before(std::string("command ") + tool_command);
    // The credit line is longer than the window, so it is cut after 37 characters and runs on in
    // the next row.
    const std::string rows[] = {
        "Current drive has 123456789012 free.",
        "",
        std::string(credit_line, 37),
        std::string(credit_line + 37),
        "",
        "This is likely to take a few seconds.",
        "",
        "Installing SPRITES, patience please..",
        "",
    };
    // Nine rows, 6 to 14, are the whole window. The last is blank, with the cursor at its first
    // column, ready for the next line of text.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(screen.row(6 + i, 22, 58), pad(rows[i])) << "row " << 6 + i;
    EXPECT_EQ(screen.cursor_row, 14);
    EXPECT_EQ(screen.cursor_column, 22);
}

TEST_F(FirstRun, AtTheKeyWaitTheWindowShowsHowToPlayWhateverTheCount) {
    // A count of 7 digits and one of 12 must end in the same window, since the free-space row has
    // scrolled away by the time of the key wait.
    for (long long count : {4500000LL, 123456789012LL}) {
        // SetUp runs once for the whole test, not once per count. Without this the second pass
        // would find the calls and the built BALEM_FX.WAD of the first, and would be a later run
        // with no key wait.
        fake::reset();
        first_run_directory();
        fake::host().free_bytes = count;
        fake::run_program();
        const fake::terminal_update& screen = fake::update_before("key");
        const char* const* rows = expected::key_wait_window;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(screen.row(6 + i, 22, 58), pad(rows[i]))
                << "row " << 6 + i << " with " << count << " free";
        EXPECT_EQ(screen.cursor_row, 14);
        EXPECT_EQ(screen.cursor_column, 55);
        // The array counts from 0 while row and cursor numbers count from 1, so this cell is row
        // 14, column 22, the bottom left of the window. The attribute 0x17 is light grey on blue.
        EXPECT_EQ(screen.screen[13][21].attribute, 0x17);
    }
}

// The largest count gives the longest stretch between two hand-overs: all
// of it is there, though the window scrolled its first rows away.
TEST_F(FirstRun, TheLinesTellTheWholeRunInOrderWithNothingScrolledAway) {
    // This is 2^63 - 1, the most a long long holds. Its 19 digits make a line of 18 + 19 + 6 = 43
    // characters, 6 more than the window is wide, yet the text in lines must hold the number
    // unbroken.
    fake::host().free_bytes = 9223372036854775807LL;
    fake::run_program();
    const std::vector<fake::terminal_update>& updates = fake::host().updates;
    // One hand-over each before the tool, the key wait, the game and the exit line. The run stops
    // here on another count, because the lines below index all four.
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates[0].lines, expected::lines_before_tool("9223372036854775807"));
    EXPECT_EQ(updates[1].lines, expected::lines_before_key);
    EXPECT_EQ(updates[2].lines, "") << "nothing more before the game";
    EXPECT_EQ(updates[3].lines, "") << "nor before the exit line";
}

TEST_F(FirstRun, TheGameStartsWithTheWholeScreenAndTheCursorOnRow21) {
    fake::run_program();
    // The cursor is looked at twice: here as the game finds it, and below in the last hand-over,
    // where it stands at row 24, column 10 for the exit line.
    const fake::terminal_update& screen = fake::update_before(std::string("command ") + game_command);
    EXPECT_EQ(screen.cursor_row, 21);
    EXPECT_EQ(screen.cursor_column, 1);
    EXPECT_EQ(fake::host().updates.back().cursor_row, 24);
    EXPECT_EQ(fake::host().updates.back().cursor_column, 10);
}

// One amount of free space with the answer expected for it. The count row is text, not built from
// the number, so that a count cut to fewer bits shows up as a difference.
struct space_case {
    const char* what;
    long long free_bytes;
    bool enough;
    const char* count_row;
};
// GoogleTest finds this by the type's namespace and uses it in failure messages.
// PrintToStringParamName also makes the test's name from it, so what must be unique in its table
// and hold just letters, digits and underscores. The other PrintTo functions here serve the same
// way.
void PrintTo(const space_case& c, std::ostream* out) { *out << c.what; }

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class FreeSpace : public FirstRun, public ::testing::WithParamInterface<space_case> {};

TEST_P(FreeSpace, IsShownInFullAndComparedExactly) {
    const space_case& c = GetParam();
    fake::host().free_bytes = c.free_bytes;
    EXPECT_EQ(fake::run_program(), 0);
    std::vector<std::string> commands = fake::calls_of("command");
    if (c.enough) {
        // An empty list would make commands[0] below read past the end, so the test stops here
        // instead.
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0], tool_command);
        const fake::terminal_update& screen = fake::update_before(std::string("command ") + tool_command);
        EXPECT_EQ(screen.row(6, 22, 58), pad(c.count_row));
    } else {
        EXPECT_TRUE(commands.empty()) << "nothing is run";
        EXPECT_TRUE(fake::calls_of("key").empty());
        // With too little space the run ends before the window has scrolled as far as in the other
        // branch: the count stands in row 12 here, and in row 6 when the tool starts.
        const fake::terminal_update& screen = fake::host().updates.back();
        const char* const rows[] = {
            "Checking for prior installations..",
            "Can't find BALEM_FX.WAD in current ",
            "directory.  Attempting installation..",
            "",
            "Checking for enough disk space to ",
            "complete the installation.",
            c.count_row,
            "",
            "",
        };
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(screen.row(6 + i, 22, 58), pad(rows[i])) << "row " << 6 + i;
        EXPECT_EQ(screen.row(18, 21, 60), panel("    !! FREE DISK SPACE < 4.5 MEG !!"));
        EXPECT_EQ(screen.row(19, 21, 60), panel(""));
        EXPECT_EQ(fake::host().standard_output, expected::exit_output());
    }
}

// The limit is 4500000 bytes exactly, and the count just below it is refused. 4718591 is one less
// than 4.5 * 1048576, so a limit reckoned in binary megabytes would wrongly refuse it. The last
// two are 2^31 + 5 and 2^32 + 7: held in 32 bits, the first would turn negative and the second
// would become 7.
INSTANTIATE_TEST_SUITE_P(
    Boundary, FreeSpace,
    ::testing::Values(
        space_case{"OneByteShort", 4499999, false, "Current drive has 4499999 free."},
        space_case{"Nothing", 0, false, "Current drive has 0 free."},
        space_case{"Exactly", 4500000, true, "Current drive has 4500000 free."},
        space_case{"FourAndAHalfMebibytesLessOne", 4718591, true,
                   "Current drive has 4718591 free."},
        space_case{"Over2GiB", 2147483653LL, true, "Current drive has 2147483653 free."},
        space_case{"Over4GiB", 4294967303LL, true, "Current drive has 4294967303 free."}),
    ::testing::PrintToStringParamName());

TEST_F(FirstRun, AFailedFreeSpaceQueryIsReportedAndNothingIsBuilt) {
    fake::host().free_space_error = 5;
    // A run that ends in a panel still exits with 0, so the status tells nothing about the
    // failure; the panel does.
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("command").empty());
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(18, 21, 60), panel("   !! DOS error 5 while "));
    EXPECT_EQ(screen.row(19, 21, 60), panel("      reading free disk space !!"));
}

TEST_F(FirstRun, AToolThatCouldNotBeStartedIsReportedAsSuch) {
    // The outcome says that no command ran at all, which is different from a tool that ran and
    // failed. The error number set beside it has to appear in the panel.
    fake::host().outcome = command_not_started;
    fake::host().command_error = 8;
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("remove").empty()) << "nothing ran, nothing to remove";
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(18, 21, 60), panel("   !! DOS error 8 while starting "));
    EXPECT_EQ(screen.row(19, 21, 60), panel("      the command interpreter !!"));
}

// A DOS program that the system cannot run, with nothing to stand in for
// it: a panel says what to install, and nothing is removed or run after it.
struct dos_program_case {
    const char* what;
    bool installed;  // a later run: only the game's command is reached
    const char* panel_1;
    const char* panel_2;
};
void PrintTo(const dos_program_case& c, std::ostream* out) { *out << c.what; }

class DosProgram : public ::testing::TestWithParam<dos_program_case> {};

TEST_P(DosProgram, IsNamedWithWhatToInstallAndNothingElseRuns) {
    // This suite does not derive from FirstRun, so it prepares the host itself.
    fake::reset();
    first_run_directory();
    // With the built file there, the run skips the tool, and the first command it reaches is the
    // game's. The same outcome then meets a different command and must give the other panel.
    if (GetParam().installed) fake::add_file("BALEM_FX.WAD");
    fake::host().outcome = command_dos_program;
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::calls_of("command").size(), 1u) << "the first command ends the run";
    EXPECT_TRUE(fake::calls_of("remove").empty());
    EXPECT_TRUE(fake::calls_of("key").empty());
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(17, 32, 48), " The problem is: ");
    EXPECT_EQ(screen.row(18, 21, 60), panel(GetParam().panel_1));
    EXPECT_EQ(screen.row(19, 21, 60), panel(GetParam().panel_2));
    EXPECT_EQ(fake::host().standard_output, expected::exit_output());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosProgram,
    ::testing::Values(dos_program_case{"SpriteTool", false, "   !! DEUSF.EXE is for DOS, not this ",
                                       "      Windows: install the adapters !!"},
                      dos_program_case{"Game", true, "   !! DOOM2.EXE is for DOS; install a ",
                                       "      DOOM engine and the adapters !!"}),
    ::testing::PrintToStringParamName());

// A NULL that the shell's "> NULL" would write through stops everything
// before the tool runs.
TEST_F(FirstRun, ANullThatIsNoPlainFileStopsTheInstallation) {
    fake::host().not_plain.insert("NULL");
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("command").empty());
    EXPECT_TRUE(fake::calls_of("remove").empty());
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(18, 21, 60), panel("   !! NULL is a link or not a "));
    EXPECT_EQ(screen.row(19, 21, 60), panel("      plain file; not installed !!"));
    // The message takes two rows; the panel's third row must stay blank.
    EXPECT_EQ(screen.row(20, 21, 60), panel(""));
}

// A hang-up or a termination request while the tool runs: what the tool
// left goes first, then the program ends as asked, without a panel or the
// exit line.
TEST_F(FirstRun, ARequestToEndWhileTheToolRunsRemovesItsFileAndThenEnds) {
    // The handler plays a tool cut off halfway: a file is left, signal 1 is pending, and the
    // status is 129, the shell's 128 plus the signal number.
    fake::host().on_command = [](const std::string&) {
        fake::add_file("BALEM_fx.wad");
        fake::host().ending_signal = 1;
        return 128 + 1;
    };
    // The fake returns -1 for a run that a signal ended, so it can't be taken for an exit status.
    // The last call is then "ended by 1" and not "exit 0".
    EXPECT_EQ(fake::run_program(), -1);
    const std::vector<std::string>& calls = fake::host().calls;
    // Comparing the last five calls as a block pins their order and shows that nothing comes
    // between: the file must be gone before the program ends, since nothing can run after that.
    const std::vector<std::string> last(calls.end() - 5, calls.end());
    EXPECT_EQ(last, (std::vector<std::string>{std::string("command ") + tool_command,
                                               "output NULL", "clean up", "remove BALEM_FX.WAD",
                                               "ended by 1"}));
    EXPECT_EQ(fake::host().files.count("BALEM_FX.WAD"), 0u);
    EXPECT_EQ(fake::host().standard_output, "");
}

// Another launcher is installing: this one shows its screen, waits, and
// then finds the add-on installed.
TEST_F(FirstRun, WhileAnotherLauncherInstallsItWaitsWithItsScreenShown) {
    fake::host().lock = lock_taken;
    fake::add_file("BALEM_FX.WAD");  // what the other one built meanwhile
    fake::host().not_whole.insert("BALEM_FX.WAD");  // until the other one is done
    // Both changes happen in the first slice of the wait, so the lock is now this launcher's and
    // the file is whole. It must check the file again at that point; going by its first check, it
    // would build a second time.
    fake::host().on_lock_wait = [](int) {
        fake::host().not_whole.clear();
        fake::host().lock = lock_held;
    };
    EXPECT_EQ(fake::run_program(), 0);
    // The update stands before the first "lock waiting": a screen handed over later would leave
    // the user looking at nothing during the wait. The unlock follows the second check at once, as
    // there is nothing to install.
    const std::vector<std::string> first(fake::host().calls.begin(),
                                         fake::host().calls.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"check BALEM_FX.WAD", "lock", "update",
                                                "lock waiting", "check BALEM_FX.WAD", "unlock"}));
    const fake::terminal_update& screen = fake::update_before("lock waiting");
    EXPECT_EQ(screen.row(7, 22, 58), pad("Checking for prior installations.."));
    EXPECT_EQ(screen.row(8, 22, 58), pad("Waiting for another installation.."));
    EXPECT_EQ(fake::calls_of("command"), std::vector<std::string>{game_command});
}

// How a wait at the lock ends: the lock comes free, a whole BALEM_FX.WAD
// appears, or a panel says what stands in the way. No wait is for ever.
enum lock_ending { installs, plays, lock_panel };
// The lock stands as at_first until the given slice, then as then. Slices count from 1, which
// leaves 0 free for a case where nothing changes. The rows reckon with 100 ms a slice, so a change
// in slice 5 ends the wait after 500 ms.
struct lock_case {
    const char* what;
    lock_outcome at_first;
    int slice;                 // the slice of the wait in which something changes; 0: never
    lock_outcome then;         // how the lock stands from that slice on
    bool whole_file_appears;   // a whole BALEM_FX.WAD appears in that slice
    lock_ending ending;
    int waited_milliseconds;   // how long it waited, in slices
    const char* panel_1;
    const char* panel_2;
};
void PrintTo(const lock_case& c, std::ostream* out) { *out << c.what; }

class LockWait : public FirstRun, public ::testing::WithParamInterface<lock_case> {};

TEST_P(LockWait, EndsInTimeAndPlaysAWholeFileThatAppears) {
    const lock_case& c = GetParam();
    fake::host().lock = c.at_first;
    // The handler keeps a reference to the parameter, which outlives the run below. It acts in one
    // slice and leaves the others alone.
    fake::host().on_lock_wait = [&c](int slice) {
        if (slice != c.slice) return;
        fake::host().lock = c.then;
        if (c.whole_file_appears) fake::add_file("BALEM_fx.wad");
    };
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::host().lock_slices * lock_wait_slice_milliseconds, c.waited_milliseconds);
    EXPECT_EQ(fake::host().standard_output, expected::exit_output());
    const std::vector<std::string> commands = fake::calls_of("command");
    const fake::terminal_update& last = fake::host().updates.back();
    // A run that did not wait has no "lock waiting" call, and so no screen before it to look at.
    if (c.waited_milliseconds > 0) {
        EXPECT_EQ(fake::update_before("lock waiting").row(8, 22, 58),
                  pad("Waiting for another installation.."));
    }
    switch (c.ending) {
    case installs:
        EXPECT_EQ(commands, (std::vector<std::string>{tool_command, game_command}));
        EXPECT_LT(fake::first_call(tool_call), fake::first_call("unlock"));
        break;
    // The lock was not obtained here; a whole file is enough to play. The unlock still has to come
    // after the last slice and before the game, or the wait would last on into the game.
    case plays:
        EXPECT_EQ(commands, std::vector<std::string>{game_command}) << "no tool";
        EXPECT_LT(fake::last_call("lock waiting"), fake::first_call("unlock"))
            << "the wait is given up before the game";
        EXPECT_LT(fake::first_call("unlock"), fake::first_call(game_call));
        break;
    case lock_panel:
        EXPECT_TRUE(commands.empty()) << "nothing runs";
        EXPECT_TRUE(fake::calls_of("key").empty());
        EXPECT_EQ(last.row(17, 32, 48), " The problem is: ");
        EXPECT_EQ(last.row(18, 21, 60), panel(c.panel_1));
        EXPECT_EQ(last.row(19, 21, 60), panel(c.panel_2));
        EXPECT_EQ(last.row(20, 21, 60), panel(""));
        break;
    }
}

// Two rows share this text: the panel is the same whether the trouble is met at the first try or
// in the middle of a wait.
const char not_a_file_1[] = "   !! INSTALL.LCK is a link ";
const char not_a_file_2[] = "      or no plain file: remove it !!";

// Two limits are held to the millisecond. A lock that is taken is waited for up to 300000 ms, or
// 3000 slices; one that can't be opened gets 10000 ms, or 100 slices. Within either limit, a lock
// that comes free leads to an installation and a whole file leads straight to the game.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockWait,
    ::testing::Values(
        lock_case{"NoFileAtItsName", lock_not_a_file, 0, lock_not_a_file, false, lock_panel, 0,
                  not_a_file_1, not_a_file_2},
        lock_case{"NoFileAtItsNameOnceWaiting", lock_taken, 3, lock_not_a_file, false,
                  lock_panel, 300, not_a_file_1, not_a_file_2},
        lock_case{"TakenAndThenFree", lock_taken, 5, lock_held, false, installs, 500, nullptr,
                  nullptr},
        lock_case{"TakenWhileAWholeFileAppears", lock_taken, 4, lock_taken, true, plays, 400,
                  nullptr, nullptr},
        lock_case{"TakenForFiveMinutes", lock_taken, 0, lock_taken, false, lock_panel,
                  5 * 60 * 1000, "   !! Another installation here has ",
                  "      not ended; try again later !!"},
        lock_case{"UnopenableWhileAWholeFileAppears", lock_unopenable, 7, lock_unopenable, true,
                  plays, 700, nullptr, nullptr},
        lock_case{"UnopenableAndThenGone", lock_unopenable, 2, lock_held, false, installs, 200,
                  nullptr, nullptr},
        lock_case{"UnopenableForTenSeconds", lock_unopenable, 0, lock_unopenable, false,
                  lock_panel, 10 * 1000, "   !! Another user's lock is left: ",
                  "      remove INSTALL.LCK !!"}),
    ::testing::PrintToStringParamName());

TEST_F(FirstRun, TheGameIsStartedAfterTheKeyEvenWhenItFails) {
    // This takes the place of the handler from SetUp, so it has to build the file itself;
    // otherwise the run would not get as far as the game.
    fake::host().on_command = [](const std::string& line) {
        if (line == tool_command) {
            fake::add_file("BALEM_fx.wad");
            return 0;
        }
        return 127;  // the shell found no game
    };
    EXPECT_EQ(fake::run_program(), 0);
    const std::vector<std::string>& calls = fake::host().calls;
    const auto key = std::find(calls.begin(), calls.end(), "key");
    const auto game = std::find(calls.begin(), calls.end(), std::string("command ") + game_command);
    // This check must come first: find gives end() for a game that was not started, and any key
    // position is below end(), so the order check alone would pass.
    ASSERT_NE(game, calls.end()) << "the game was not started";
    EXPECT_LT(key, game) << "the game comes after the key";
    EXPECT_EQ(fake::host().standard_output, expected::exit_output());
}

// An installed directory: BALEM_FX.WAD is there, while BSPRITES.WAD and DEUSF.EXE are left out on
// purpose. A later run that needed either would fail here.
class LaterRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        for (const char* name : {"DOOM2.EXE", "DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"})
            fake::add_file(name);
    }
};

TEST_F(LaterRun, StartsTheGameAtOnce) {
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(times(game_call), 1u);
    EXPECT_LT(fake::first_call("check BALEM_FX.WAD"), fake::first_call(game_call));
    for (const std::string& call :
         {std::string("lock"), std::string("key"), tool_call, std::string("free space"),
          std::string("exists BSPRITES.WAD"), std::string("exists DEUSF.EXE")})
        EXPECT_EQ(times(call), 0u) << call << ": a later run takes no lock, waits for no key"
                                   << " and looks for none of the installation's files";
    EXPECT_EQ(fake::host().calls.back(), "exit 0");
}

// Where the exit line goes after the game: the host says where the game
// left the terminal's cursor, and the last hand-over puts it there, the
// model's text position staying on row 24, column 10. Only the game's end
// asks.
struct exit_place_case {
    const char* what;
    int cursor_row, cursor_column, terminal_rows;  // row 0: not shared, -1: not told
    int below_output_row;
};
void PrintTo(const exit_place_case& c, std::ostream* out) { *out << c.what; }

class ExitPlace : public LaterRun, public ::testing::WithParamInterface<exit_place_case> {};

TEST_P(ExitPlace, FollowsWhatTheGamePrinted) {
    const exit_place_case& c = GetParam();
    fake::host().cursor_after_row = c.cursor_row;
    fake::host().cursor_after_column = c.cursor_column;
    fake::host().terminal_rows = c.terminal_rows;
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::calls_of("cursor").size(), 1u);
    // The next position exactly, not just a later one: anything written in between could move the
    // cursor the game left.
    EXPECT_EQ(fake::first_call("cursor"), fake::first_call(game_call) + 1)
        << "asked right after the game";
    const fake::terminal_update& last = fake::host().updates.back();
    EXPECT_EQ(last.below_output_row, c.below_output_row);
    EXPECT_EQ(last.cursor_row, 24);
    EXPECT_EQ(last.cursor_column, 10);
    EXPECT_EQ(fake::host().standard_output, expected::exit_output());
}

// 0 leaves the exit line at its usual place, as when the game stopped at or above the start of row
// 24. Further down, a cursor in column 1 has a free row, so 25, 1 gives 25; past column 1 the line
// goes one row lower, so 24, 5 gives 25. From the last row that is one past the end, 25, 13 giving
// 26, and the terminal scrolls. The 10-row terminal shows the same for 10, 4, which gives 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitPlace,
    ::testing::Values(
        exit_place_case{"NotShared", 0, 1, 25, 0},
        exit_place_case{"NotTold", -1, 1, 25, below_output_unknown},
        exit_place_case{"SilentGame", 21, 1, 25, 0},
        exit_place_case{"AboveRow24", 23, 80, 25, 0},
        exit_place_case{"AtTheStartOfRow24", 24, 1, 25, 0},
        exit_place_case{"InRow24", 24, 5, 25, 25},
        exit_place_case{"AtTheStartOfTheLastRow", 25, 1, 25, 25},
        exit_place_case{"InTheLastRowScrolls", 25, 13, 25, 26},
        exit_place_case{"TallTerminal", 26, 1, 40, 26},
        exit_place_case{"TallTerminalsLastRow", 40, 7, 40, 41},
        exit_place_case{"ShortTerminalAtTheStartOfItsLastRow", 10, 1, 10, 0},
        exit_place_case{"ShortTerminalInItsLastRow", 10, 4, 10, 11}),
    ::testing::PrintToStringParamName());

// After a panel the exit line goes on row 24, column 10; no terminal is
// asked.
TEST_F(LaterRun, APanelAsksNoCursor) {
    // Without this file the run ends in a panel before the game. The cursor row set next would, on
    // a terminal of 25 rows, move the exit line, so using it by mistake would show in
    // below_output_row.
    fake::host().files.erase("BALEMIRE.WAD");
    fake::host().cursor_after_row = 25;
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("cursor").empty());
    EXPECT_EQ(fake::host().updates.back().below_output_row, 0);
}

// Several files can be gone at once, but the panel names one of them.
struct launch_case {
    const char* what;
    std::vector<std::string> missing;
    const char* named;
};
void PrintTo(const launch_case& c, std::ostream* out) { *out << c.what; }

class LaterRunMissing : public LaterRun, public ::testing::WithParamInterface<launch_case> {};

TEST_P(LaterRunMissing, NamesTheFirstInTheGamesOrder) {
    // The files are taken away after SetUp has added them, so each case differs from a working
    // later run by just these names.
    for (const std::string& name : GetParam().missing) fake::host().files.erase(name);
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("command").empty());
    EXPECT_EQ(fake::host().updates.back().row(18, 21, 60),
              panel(std::string("   !! Can't find ") + GetParam().named + " "));
}

// The last row has two files gone and so pins the order: DOOM2.WAD is named before BALEMIRE.WAD.
// The single cases show that each file is looked for at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaterRunMissing,
    ::testing::Values(launch_case{"Doom2Exe", {"DOOM2.EXE"}, "DOOM2.EXE"},
                      launch_case{"Doom2Wad", {"DOOM2.WAD"}, "DOOM2.WAD"},
                      launch_case{"BalemireWad", {"BALEMIRE.WAD"}, "BALEMIRE.WAD"},
                      launch_case{"Doom2WadAndBalemireWad", {"DOOM2.WAD", "BALEMIRE.WAD"},
                                  "DOOM2.WAD"}),
    ::testing::PrintToStringParamName());

}  // namespace
