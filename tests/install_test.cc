// A first run and a later run against the fake host: the free-space check,
// the sprite tool, the key and the game, in order and on the screen.

#include <gtest/gtest.h>

#include "expected_screens.h"
#include "fake_host.h"

namespace {

// The comparisons are exact, so the blank at the end of the tool's command counts, and exit_line
// here carries the line end that expected::exit_line leaves out.
constexpr char tool_command[] = "deusf -sprite -add bsprites.wad BALEM_fx.wad > NULL ";
constexpr char game_command[] = "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD";
constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....\n";
constexpr char credit_line[] =
    "Using DeuSF v4.4, sprite and flat merger, (c) 1996 the DeuTex team.";

// The text may have at most 37 characters; a longer one makes the subtraction wrap round and
// std::string throw length_error.
std::string window_row(const std::string& text) {
    return text + std::string(37 - text.size(), ' ');
}
std::string panel_row(const std::string& text) {
    return text + std::string(40 - text.size(), ' ');
}

// The game directory before a first run; the tool builds BALEM_fx.wad.
void first_run_directory() {
    // BALEM_FX.WAD is left out, and its absence is what makes the launcher install first.
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE",
                             "DOOM2.WAD"})
        fake::add_file(name);
    fake::host().on_command = [](const std::string& line) {
        if (line == tool_command) fake::add_file("BALEM_fx.wad");
        return 0;
    };
}

class FirstRun : public ::testing::Test {
  protected:
    // The fake's state outlives a single test. reset() must come first, as it would wipe the files
    // and the callback.
    void SetUp() override {
        fake::reset();
        first_run_directory();
    }
};

// Compares the whole log, so an extra, missing or moved call fails it. BALEM_FX.WAD is asked for
// three times: to choose between installing and playing, to see that the tool built it, and with
// the game's other files before the start.
TEST_F(FirstRun, RunsEveryStepOnceInOrder) {
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::host().calls,
              (std::vector<std::string>{
                  "exists BALEM_FX.WAD", "exists BALEMIRE.WAD", "exists BSPRITES.WAD",
                  "exists DEUSF.EXE", "exists DOOM2.EXE", "exists DOOM2.WAD", "free space",
                  "update", std::string("command ") + tool_command, "exists BALEM_FX.WAD",
                  "update", "key", "exists DOOM2.EXE", "exists DOOM2.WAD",
                  "exists BALEM_FX.WAD", "exists BALEMIRE.WAD", "update",
                  std::string("command ") + game_command, "update",
                  std::string("stdout ") + exit_line, "exit 0"}));
}

// The credit line has 67 characters and breaks after the 37th, in the middle of "merger", leaving
// 30 for the next row. A count of 12 digits makes a line of 36 characters, which still fits one
// row.
TEST_F(FirstRun, WhileTheToolRunsTheWindowShowsTheProgress) {
    fake::host().free_bytes = 123456789012LL;  // 12 digits
    fake::run_program();
    const fake::terminal_update& screen = fake::update_before(std::string("command ") + tool_command);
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
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(screen.row(6 + i, 22, 58), window_row(rows[i])) << "row " << 6 + i;
    // The "Installing" text fills all 37 columns of row 13, and the cursor waits at the start of
    // the empty row 14.
    EXPECT_EQ(screen.cursor_row, 14);
    EXPECT_EQ(screen.cursor_column, 22);
}

TEST_F(FirstRun, AtTheKeyWaitTheWindowShowsHowToPlayWhateverTheCount) {
    for (long long count : {4500000LL, 123456789012LL}) {
        // Without the reset the second round would find the first round's "key" in the log and
        // check the old screen again.
        fake::reset();
        first_run_directory();
        fake::host().free_bytes = count;
        fake::run_program();
        const fake::terminal_update& screen = fake::update_before("key");
        const char* const* rows = expected::key_wait_window;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(screen.row(6 + i, 22, 58), window_row(rows[i]))
                << "row " << 6 + i << " with " << count << " free";
        EXPECT_EQ(screen.cursor_row, 14);
        // press_key has 33 characters and starts in column 22, so the cursor ends in column 22 +
        // 33 = 55.
        EXPECT_EQ(screen.cursor_column, 55);
        // Indexes count from 0 here, so this is row 14, column 22, the first character of the key
        // prompt.
        EXPECT_EQ(screen.screen[13][21].attribute, 0x17);
    }
}

// The first pair is the cursor as the game finds it; updates.back() is the hand-over made after
// the game has returned.
TEST_F(FirstRun, TheGameStartsWithTheWholeScreenAndTheCursorOnRow21) {
    fake::run_program();
    const fake::terminal_update& screen = fake::update_before(std::string("command ") + game_command);
    EXPECT_EQ(screen.cursor_row, 21);
    EXPECT_EQ(screen.cursor_column, 1);
    EXPECT_EQ(fake::host().updates.back().cursor_row, 24);
    EXPECT_EQ(fake::host().updates.back().cursor_column, 10);
}

struct space_case {
    long long free_bytes;
    bool enough;
    const char* count_row;
};

class FreeSpace : public ::testing::TestWithParam<space_case> {
  protected:
    void SetUp() override {
        fake::reset();
        first_run_directory();
    }
};

// The count stands on row 12 when the check stops the run, and has moved up to row 6 by the time
// the tool starts. The exit code is 0 both ways, so a refusal shows in the panel and in the
// missing commands and key wait.
TEST_P(FreeSpace, IsShownInFullAndComparedExactly) {
    const space_case& c = GetParam();
    fake::host().free_bytes = c.free_bytes;
    EXPECT_EQ(fake::run_program(), 0);
    std::vector<std::string> commands = fake::calls_of("command");
    if (c.enough) {
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0], tool_command);
        const fake::terminal_update& screen = fake::update_before(std::string("command ") + tool_command);
        EXPECT_EQ(screen.row(6, 22, 58), window_row(c.count_row));
    } else {
        EXPECT_TRUE(commands.empty()) << "nothing is run";
        EXPECT_TRUE(fake::calls_of("key").empty());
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
            EXPECT_EQ(screen.row(6 + i, 22, 58), window_row(rows[i])) << "row " << 6 + i;
        EXPECT_EQ(screen.row(18, 21, 60), panel_row("    !! FREE DISK SPACE < 4.5 MEG !!"));
        EXPECT_EQ(screen.row(19, 21, 60), panel_row(""));
        EXPECT_EQ(fake::host().standard_output, exit_line);
    }
}

// 4500000 is just enough and 4499999 is not. 4718591 is one less than 4.5 * 1048576, so it would
// fail if a meg counted as 1048576 bytes. The last two catch 32-bit arithmetic: 2147483653 is 2^31
// + 5, negative as a signed number, and 4294967303 is 2^32 + 7, which would be cut to 7.
INSTANTIATE_TEST_SUITE_P(
    Boundary, FreeSpace,
    ::testing::Values(space_case{4499999, false, "Current drive has 4499999 free."},
                      space_case{0, false, "Current drive has 0 free."},
                      space_case{4500000, true, "Current drive has 4500000 free."},
                      space_case{4718591, true, "Current drive has 4718591 free."},
                      space_case{2147483653LL, true, "Current drive has 2147483653 free."},
                      space_case{4294967303LL, true, "Current drive has 4294967303 free."}));

TEST_F(FirstRun, AFailedFreeSpaceQueryIsReportedAndNothingIsBuilt) {
    // free_bytes keeps its ample default, so the error alone can stop the installation.
    fake::host().free_space_error = 5;
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("command").empty());
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(18, 21, 60), panel_row("   !! DOS error 5 while "));
    EXPECT_EQ(screen.row(19, 21, 60), panel_row("      reading free disk space !!"));
}

// The file exists by the time the tool returns 3, so the status has to decide, not the file's
// presence. The fake's map holds names in upper case, hence the spelling in the count.
TEST_F(FirstRun, AFailingToolIsReportedAndItsHalfBuiltFileRemoved) {
    fake::host().on_command = [](const std::string& line) {
        if (line != tool_command) return 0;
        fake::add_file("BALEM_fx.wad");
        return 3;
    };
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::calls_of("remove"), std::vector<std::string>{"BALEM_FX.WAD"});
    EXPECT_EQ(fake::host().files.count("BALEM_FX.WAD"), 0u);
    EXPECT_TRUE(fake::calls_of("key").empty()) << "no key wait after a failure";
    EXPECT_EQ(fake::calls_of("command"), std::vector<std::string>{tool_command});
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(18, 21, 60), panel_row("   !! The sprite tool failed with "));
    EXPECT_EQ(screen.row(19, 21, 60), panel_row("      exit status 3 !!"));
    EXPECT_EQ(fake::host().standard_output, exit_line);
}

TEST_F(FirstRun, AToolThatSucceedsButBuildsNothingIsReportedAtOnce) {
    fake::host().on_command = [](const std::string&) { return 0; };
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("key").empty());
    EXPECT_TRUE(fake::calls_of("remove").empty());
    const fake::terminal_update& screen = fake::host().updates.back();
    EXPECT_EQ(screen.row(18, 21, 60), panel_row("   !! Can't find BALEM_FX.WAD "));
    EXPECT_EQ(screen.row(13, 22, 58), window_row("Installing SPRITES, patience please.."))
        << "the success texts were not written";
}

// Status 127 from the game changes neither the exit code nor the exit line.
TEST_F(FirstRun, TheGameIsStartedAfterTheKeyEvenWhenItFails) {
    fake::host().on_command = [](const std::string& line) {
        if (line == tool_command) {
            fake::add_file("BALEM_fx.wad");
            return 0;
        }
        return 127;  // the shell found no game
    };
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::host().standard_output, exit_line);
}

// Having BALEM_FX.WAD selects the direct start, which works without BSPRITES.WAD and DEUSF.EXE.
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
    EXPECT_EQ(fake::host().calls,
              (std::vector<std::string>{
                  "exists BALEM_FX.WAD", "exists DOOM2.EXE", "exists DOOM2.WAD",
                  "exists BALEM_FX.WAD", "exists BALEMIRE.WAD", "update",
                  std::string("command ") + game_command, "update",
                  std::string("stdout ") + exit_line, "exit 0"}));
}

struct launch_case {
    // Must be in upper case, since the test erases the names from the map directly, without the
    // conversion that add_file() does.
    std::vector<std::string> missing;
    const char* named;
};

class LaterRunMissing : public ::testing::TestWithParam<launch_case> {
  protected:
    void SetUp() override {
        fake::reset();
        for (const char* name : {"DOOM2.EXE", "DOOM2.WAD", "BALEM_FX.WAD", "BALEMIRE.WAD"})
            fake::add_file(name);
    }
};

TEST_P(LaterRunMissing, NamesTheFirstInTheGamesOrder) {
    for (const std::string& name : GetParam().missing) fake::host().files.erase(name);
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_TRUE(fake::calls_of("command").empty());
    EXPECT_EQ(fake::host().updates.back().row(18, 21, 60),
              panel_row(std::string("   !! Can't find ") + GetParam().named + " "));
}

// BALEM_FX.WAD is not among the cases, as its absence would start an installation instead. In the
// last case two files are missing and the one asked for first, DOOM2.WAD, is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaterRunMissing,
    ::testing::Values(launch_case{{"DOOM2.EXE"}, "DOOM2.EXE"},
                      launch_case{{"DOOM2.WAD"}, "DOOM2.WAD"},
                      launch_case{{"BALEMIRE.WAD"}, "BALEMIRE.WAD"},
                      launch_case{{"DOOM2.WAD", "BALEMIRE.WAD"}, "DOOM2.WAD"}));

}  // namespace
