// The whole program run in-process against the fake host: the welcome
// screen, the file checks, the problem panel and the exit line.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "common/buffers.h"
#include "expected_screens.h"
#include "fake_host.h"
#include "installer/installer.h"
#include "screen/text_screen.h"

namespace {

using expected::pad;
using expected::panel;

// Each test fills the host's directory, runs the program once and then reads what the host
// recorded: the screens handed over, the calls in their order and the standard output. Files have
// to be added before the run, because SetUp empties the host and the program looks for them as it
// goes. This list is in the order in which an installation looks for its files, and the tests of
// missing files depend on that order.
const char* const install_files[] = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                     "DOOM2.EXE", "DOOM2.WAD"};

// Refers to an element of the host's own list, so it must not be kept across a reset or another
// run. At least one update must have been made, as back() on an empty vector is undefined.
const fake::terminal_update& last_update() { return fake::host().updates.back(); }

class Run : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(Run, WelcomeBoxAndTitleAreDrawnInLightCyanOnBlue) {
    fake::run_program();
    const fake::terminal_update& screen = last_update();
    // 42 characters for columns 20 to 61: a corner, six bars, the title of 26 characters from
    // column 27, eight bars and a corner.
    EXPECT_EQ(screen.row(5, 20, 61),
              "\xC9\xCD\xCD\xCD\xCD\xCD\xCD The BALEMIRE for DOOM ][ "
              "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(screen.row(15, 20, 20), "\xC8");
    EXPECT_EQ(screen.row(15, 61, 61), "\xBC");
    EXPECT_EQ(screen.row(10, 20, 20), "\xBA");
    EXPECT_EQ(screen.row(10, 61, 61), "\xBA");
    // 0x1B is background 1, blue, with foreground 11, light cyan. The title and the frame below
    // share it.
    EXPECT_EQ(screen.screen[4][26].attribute, 0x1B);  // the title, row 5 column 27
    EXPECT_EQ(screen.screen[4][19].attribute, 0x1B);
    EXPECT_EQ(screen.row(4), std::string(80, '.')) << "nothing drawn above";
    EXPECT_EQ(screen.row(10, 1, 19), std::string(19, '.')) << "nor beside";
    EXPECT_EQ(screen.row(10, 62, 80), std::string(19, '.'));
    EXPECT_EQ(screen.row(16), std::string(80, '.')) << "nor between box and panel";
}

TEST_F(Run, WithoutTheBuiltFileTheWindowAnnouncesTheInstallation) {
    fake::run_program();
    const fake::terminal_update& screen = last_update();
    EXPECT_EQ(screen.row(6, 22, 58), pad(""));
    EXPECT_EQ(screen.row(7, 22, 58), pad("Checking for prior installations.."));
    EXPECT_EQ(screen.row(8, 22, 58), pad("Can't find BALEM_FX.WAD in current "));
    // Exactly 37 characters, the full width of the window, so there is nothing to pad.
    EXPECT_EQ(screen.row(9, 22, 58), "directory.  Attempting installation..");
    EXPECT_EQ(screen.row(10, 22, 58), pad(""));
    EXPECT_EQ(screen.screen[6][21].attribute, 0x17) << "light grey on blue";
    EXPECT_EQ(screen.row(9, 21, 21), " ") << "column 21 is the box's blank border";
}

TEST_F(Run, WithTheBuiltFileInAnyCaseTheWindowSaysSoAndTheGameStarts) {
    for (const char* name : {"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD"}) fake::add_file(name);
    // Lower case against the BALEM_FX.WAD that the program checks: if case mattered, this run
    // would start an installation.
    fake::add_file("balem_fx.wad");
    EXPECT_EQ(fake::run_program(), 0);
    // The update just before the game runs.
    const fake::terminal_update& screen = fake::host().updates.at(0);
    EXPECT_EQ(screen.row(6, 22, 58), pad(""));
    EXPECT_EQ(screen.row(7, 22, 58), pad("Checking for prior installations.."));
    EXPECT_EQ(screen.row(8, 22, 58), pad(""));
    EXPECT_EQ(screen.row(9, 22, 58), pad("BALEM_FX.WAD in current directory."));
    EXPECT_EQ(screen.row(10, 22, 58), pad(""));
    EXPECT_EQ(screen.row(11, 22, 58), pad("Attempting to start the BALEMIRE..."));
    EXPECT_EQ(screen.row(12, 22, 58), pad(""));
    // A single check settles it. The second one is made only under the lock, which this run does
    // not take.
    EXPECT_EQ(fake::calls_of("check"), std::vector<std::string>{"BALEM_FX.WAD"});
    for (const char* name : {"BSPRITES.WAD", "DEUSF.EXE"})
        EXPECT_EQ(fake::first_call(std::string("exists ") + name), fake::absent)
            << "the installation's files are not looked for";
    EXPECT_TRUE(fake::calls_of("lock").empty()) << "a later run takes no lock";
}

TEST_F(Run, ABrokenBuiltFileIsSaidToBeBrokenAndInstalledAgain) {
    for (const char* name : install_files) fake::add_file(name);
    fake::add_file("BALEM_FX.WAD");
    // Marks the file as present but damaged. That sends the run through the installation like a
    // missing file, with a wording of its own; the handler then clears the mark, so the file
    // counts as whole once the tool is done.
    fake::host().not_whole.insert("BALEM_FX.WAD");
    fake::host().on_command = [](const std::string&) {
        fake::host().not_whole.clear();  // the tool built a whole one
        return 0;
    };
    EXPECT_EQ(fake::run_program(), 0);
    // The usual text would say that the file can't be found, which is untrue here, so it must not
    // appear beside the one below.
    EXPECT_EQ(fake::host().updates.at(0).lines.find(expected::not_installed_lines),
              std::string::npos);
    EXPECT_NE(fake::host().updates.at(0).lines.find("Checking for prior installations..\n"
                                                    "Found a broken BALEM_FX.WAD in the\n"
                                                    "directory.  Attempting installation..\n"),
              std::string::npos)
        << fake::host().updates.at(0).lines;
    EXPECT_TRUE(fake::calls_of("remove").empty()) << "the old one is replaced, not removed";
    EXPECT_EQ(fake::calls_of("command").size(), 2u) << "the tool, then the game";
}

TEST_F(Run, TheLinesOfARunWithoutTheFilesAreItsTextsWithoutFrames) {
    fake::run_program();
    // The run stops at the first missing file, before the tool, the key or the game, so there is
    // one hand-over and it holds all the lines.
    ASSERT_EQ(fake::host().updates.size(), 1u);
    EXPECT_EQ(last_update().lines, std::string(expected::welcome_lines) +
                                       expected::not_installed_lines +
                                       expected::cant_find_lines("BALEMIRE.WAD"));
}

TEST_F(Run, TheLinesOfALaterRunSayTheGameStarts) {
    for (const char* name : {"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"})
        fake::add_file(name);
    fake::run_program();
    // The lines are taken from the whole run, not from the last update, because the game's start
    // has a hand-over of its own before the one for the exit line.
    EXPECT_EQ(fake::all_lines(),
              std::string(expected::welcome_lines) + expected::installed_lines);
}

class MissingInstallFile : public Run, public ::testing::WithParamInterface<int> {};

TEST_P(MissingInstallFile, IsNamedInThePanelAndTheLaterOnesAreNotTested) {
    const int missing = GetParam();
    // The parameter is an index into install_files, and only that file is left out. For 2,
    // BALEMIRE.WAD and BSPRITES.WAD pass, DEUSF.EXE is named in the panel, and DOOM2.EXE and
    // DOOM2.WAD must not have been asked for.
    for (int i = 0; i < 5; ++i)
        if (i != missing) fake::add_file(install_files[i]);
    EXPECT_EQ(fake::run_program(), 0);

    const std::string name = install_files[missing];
    const fake::terminal_update& screen = last_update();
    EXPECT_EQ(screen.row(18, 21, 60), panel("   !! Can't find " + name + " "));
    EXPECT_EQ(screen.row(19, 21, 60), panel("      in the current directory !!"));
    EXPECT_EQ(screen.row(20, 21, 60), panel(""));

    EXPECT_NE(fake::first_call("exists " + name), fake::absent);
    for (int later = missing + 1; later < 5; ++later)
        EXPECT_EQ(fake::first_call(std::string("exists ") + install_files[later]), fake::absent)
            << install_files[later] << " is not looked for";
    EXPECT_TRUE(fake::calls_of("command").empty());
    EXPECT_EQ(fake::host().standard_output, expected::exit_output());
}

// Range leaves out its end, so the indexes are 0 to 4. The 5 here and in the test's two loops is
// the length of install_files and has to change with it.
INSTANTIATE_TEST_SUITE_P(EachInTurn, MissingInstallFile, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = install_files[info.param];
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "DOOM2.EXE" becomes "DOOM2_EXE". Each name must contain a
                             // dot: without one find gives npos, which is no valid index.
                             name[name.find('.')] = '_';
                             return name;
                         });

TEST_F(Run, TwoMissingFilesNameOnlyTheFirstInOrder) {
    // BALEMIRE.WAD and DOOM2.WAD, the first and the last in the order, are the two left out.
    for (const char* name : {"BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE"}) fake::add_file(name);
    fake::run_program();
    EXPECT_EQ(last_update().row(18, 21, 60), panel("   !! Can't find BALEMIRE.WAD "));
}

struct error_case {
    const char* what;
    int error_number;
    const char* first_row;
};
void PrintTo(const error_case& c, std::ostream* out) { *out << c.what; }

class FailedTest : public Run, public ::testing::WithParamInterface<error_case> {};

TEST_P(FailedTest, ShowsTheDosErrorWithItsNumber) {
    fake::add_file("BALEMIRE.WAD");
    // The second argument is the error that looking for this file gives. BALEMIRE.WAD has to be
    // present, since it is looked for first and would otherwise be the one named.
    fake::add_file("BSPRITES.WAD", GetParam().error_number);
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(last_update().row(18, 21, 60), panel(GetParam().first_row));
    EXPECT_EQ(last_update().row(19, 21, 60), panel("      accessing BSPRITES.WAD !!"));
}

// 2 has no place among these numbers, because it reads as a missing file and leads to the other
// message. -1 is what a DOS code without a number of its own is turned into, and it is shown as it
// is.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedTest,
    ::testing::Values(error_case{"AccessDenied", 13, "   !! DOS error 13 while "},
                      error_case{"NoNumber", -1, "   !! DOS error -1 while "},
                      error_case{"LoopOfLinks", 40, "   !! DOS error 40 while "}),
    ::testing::PrintToStringParamName());

TEST_F(Run, ThePanelLiesBelowTheWelcomeBoxWithABlinkingTitle) {
    fake::run_program();
    const fake::terminal_update& screen = last_update();
    EXPECT_EQ(screen.row(17, 20, 61),
              "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD The problem is: "
              "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    // 0xCF is the frame's 0x4F with bit 7 set, the blink bit of text mode. The title covers
    // columns 32 to 48, which are indexes 31 and 47 here; index 30 is the last bar before it.
    EXPECT_EQ(screen.screen[16][31].attribute, 0xCF) << "title blinking white on red";
    EXPECT_EQ(screen.screen[16][47].attribute, 0xCF);
    EXPECT_EQ(screen.screen[16][30].attribute, 0x4F) << "frame white on red";
    EXPECT_EQ(screen.screen[17][21].attribute, 0x4F) << "message white on red";
    EXPECT_EQ(screen.row(21, 20, 20), "\xC8");
    EXPECT_EQ(screen.row(21, 61, 61), "\xBC");
    EXPECT_EQ(screen.row(16), std::string(80, '.'));
    EXPECT_EQ(screen.row(22), std::string(80, '.'));
}

TEST_F(Run, TheExitLineComesOnceOnRow24AfterThePanel) {
    EXPECT_EQ(fake::run_program(), 0);
    EXPECT_EQ(fake::host().standard_output, expected::exit_output());
    EXPECT_EQ(last_update().cursor_row, 24);
    EXPECT_EQ(last_update().cursor_column, 10);
    const std::vector<std::string>& calls = fake::host().calls;
    // Ends the test when there are fewer than two calls, since size() - 2 would then wrap round to
    // a huge index.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "stdout " + expected::exit_output());
    EXPECT_EQ(calls.back(), "exit 0");
    EXPECT_EQ(fake::host().updates.size(), 1u) << "one hand-over: the exit line";
}

struct panel_case {
    const char* what;
    const char* message;
    const char* rows[3];
};
void PrintTo(const panel_case& c, std::ostream* out) { *out << c.what; }

class PanelMessage : public Run, public ::testing::WithParamInterface<panel_case> {};

TEST_P(PanelMessage, WrapsAndScrollsInsideThePanel) {
    // Handing the message straight to show_problem makes it possible to try texts that no file
    // check would produce.
    fake::run_program([] { show_problem(GetParam().message); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(last_update().row(18 + i, 21, 60), panel(GetParam().rows[i]))
            << "row " << 18 + i;
    EXPECT_EQ(last_update().row(17, 32, 48), " The problem is: ");
    EXPECT_EQ(last_update().row(21, 20, 20), "\xC8");
}

// The message area is 39 columns wide, 21 to 59, and three rows high. A row that is filled wraps
// at once, so a line end right after 39 characters moves down once more and leaves a row empty; 43
// characters split into 39 and 4. A fourth line pushes the first one out. The percent case shows
// that the message is not used as a format.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelMessage,
    ::testing::Values(
        panel_case{"empty", "", {"", "", ""}},
        panel_case{"percent_sign_is_plain", "100% sure %s", {"100% sure %s", "", ""}},
        panel_case{"row_of_39_then_line_end_leaves_an_empty_row",
                   "123456789012345678901234567890123456789\nnext",
                   {"123456789012345678901234567890123456789", "", "next"}},
        panel_case{"long_text_wraps_at_column_59",
                   "1234567890123456789012345678901234567890123",
                   {"123456789012345678901234567890123456789", "0123", ""}},
        panel_case{"more_than_three_rows_scroll",
                   "one\ntwo\nthree\nfour", {"two", "three", "four"}}),
    ::testing::PrintToStringParamName());

}  // namespace
