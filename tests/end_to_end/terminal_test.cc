// The real launcher in a pseudo-terminal, read back through a terminal
// emulator: what a person sees, cell by cell, with colours and the cursor.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"
#include "wad_fixture.h"

namespace {

using expected::exit_line;
using screen_reading::cells;
using screen_reading::exited_with;
using screen_reading::pad;
using screen_reading::read_file;

// Runs the launcher in a pseudo-terminal with its own game directory and checks the resulting
// screen, raw output or exit status. A test takes the common options, changes the environment or
// files, starts a session and lets the launcher run to its end before reading cells. Most runs
// send no keys, because a bare game directory leads straight to the missing-file panel and the
// exit line. Rows and columns count from 1, on a screen of 25 rows by 80 columns.
const std::vector<std::string> install_files = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                                "DOOM2.EXE", "DOOM2.WAD"};

// The ANSI palette index that a DOS colour is drawn with.
int ansi_index(int dos_color) {
    // DOS has blue in bit 0 and red in bit 2, while ANSI has them the other way round, so the
    // table swaps those two bits. Bit 3, the bright half, passes through unchanged: 11 gives 8 +
    // ansi[3] = 14, and 1 gives 4.
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (dos_color & 8) + ansi[dos_color & 7];
}

// A game directory of its own for each test, with stand-ins for the outside
// programs on its PATH.
class Terminal : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir_.file(name); }

    harness::Options options() const {
        harness::Options o;
        o.program = BALEMIRE_BINARY;
        o.directory = dir_.game();
        // LC_ALL has to stay the first entry: the tests for other locales replace set_env[0] by
        // its index, and a new entry put before it would be overwritten instead.
        o.set_env = {{"LC_ALL", "C.UTF-8"}, {"PATH", dir_.path_with_stand_ins()}};
        o.unset_env = {"COLORTERM", "LANG", "LANGUAGE"};
        return o;
    }

    // Runs the launcher to its end; returns the wait status.
    static int run_to_end(harness::Session& s) {
        s.start();
        return s.wait_exit();
    }

    // googletest builds a new fixture for each test, so no files carry over from one test to
    // another. Sessions are locals of the test body and are gone before this directory is.
    harness::GameDirectory dir_;
};

TEST_F(Terminal, TrueColourTerminalsGetTheVgaPalette) {
    harness::Options o = options();
    o.set_env.push_back({"COLORTERM", "truecolor"});
    harness::Session s(o);
    run_to_end(s);
    // The 24-bit values are the VGA levels of the DOS colours: 11 on 1 for the frame, 7 for the
    // text, and 15 on 4 for the panel.
    EXPECT_EQ(s.cell(5, 20).fg_rgb, 0x55FFFFu) << s.describe();
    EXPECT_EQ(s.cell(5, 20).bg_rgb, 0x0000AAu);
    EXPECT_EQ(s.cell(7, 22).fg_rgb, 0xAAAAAAu);
    EXPECT_EQ(s.cell(18, 24).fg_rgb, 0xFFFFFFu);
    EXPECT_EQ(s.cell(18, 24).bg_rgb, 0xAA0000u);
    EXPECT_EQ(s.cell(5, 20).bg_index, -2) << "sent as 24-bit colour";
}

TEST_F(Terminal, WithoutUtf8TheFrameIsDrawnInAscii) {
    harness::Options o = options();
    o.set_env[0] = {"LC_ALL", "C"};
    harness::Session s(o);
    run_to_end(s);
    EXPECT_EQ(cells(s, 5, 20, 61), "+====== The BALEMIRE for DOOM ][ ========+") << s.describe();
    EXPECT_EQ(cells(s, 10, 20, 20), "|");
    EXPECT_EQ(cells(s, 21, 20, 21), "+=");
    // E2 is the first UTF-8 byte of the box-drawing characters, so one that slipped through
    // outside the cells read above would still be found here.
    EXPECT_EQ(s.output().find("\xE2"), std::string::npos) << "no UTF-8 at all";
}

TEST_F(Terminal, WithoutAControllingTerminalItStillRunsToTheEnd) {
    harness::Options o = options();
    o.controlling_terminal = false;
    o.stdin_mode = harness::Options::Stream::dev_null;
    o.stdout_mode = harness::Options::Stream::file;
    o.stdout_file = path("out.txt");
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(exited_with(status, 0));
    // The line ends in a bare newline, since a file, unlike the terminal, does not turn it into
    // carriage return and newline.
    EXPECT_EQ(read_file(o.stdout_file), std::string(exit_line) + "\n");
    EXPECT_EQ(s.output(), "") << "nothing drawn";
}

// Every SGR sequence the program sent.
std::vector<std::string> attribute_sequences(const std::string& output) {
    std::vector<std::string> found;
    for (size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 1)) {
        // Skips the parameters to reach the final byte, which tells the kind of sequence: ESC[0;5m
        // ends in m and is kept, ESC[14;22H ends in H and is passed over. A sequence cut off by
        // the end of the output gives npos and is left out.
        size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && output[end] == 'm')
            found.push_back(output.substr(at, end + 1 - at));
    }
    return found;
}

TEST_F(Terminal, WithNoColorEveryCellIsInTheUsersColoursAndOnlyThePanelTitleBlinks) {
    // Run with and without a true-colour terminal, as NO_COLOR has to win over both ways of
    // sending colours. An index of -1 is the terminal's own default colour.
    for (const char* colorterm : {"", "truecolor"}) {
        harness::Options o = options();
        o.set_env.push_back({"NO_COLOR", "1"});
        if (*colorterm) o.set_env.push_back({"COLORTERM", colorterm});
        harness::Session s(o);
        int status = run_to_end(s);
        EXPECT_TRUE(exited_with(status, 0));
        screen_reading::expect_welcome_and_missing_file_panel(s);
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                harness::Cell cell = s.cell(row, column);
                const bool title = row == 17 && column >= 32 && column <= 48;
                ASSERT_EQ(cell.fg_index, -1) << row << "," << column << " " << colorterm
                                             << "\n" << s.describe();
                ASSERT_EQ(cell.bg_index, -1) << row << "," << column << " " << colorterm;
                ASSERT_EQ(cell.blink, title) << row << "," << column << " " << colorterm;
                ASSERT_FALSE(cell.bold || cell.reverse || cell.underline);
            }
        }
        // The cells show only the final state; the raw output also shows colours that were sent
        // and later drawn over. The failure message drops the ESC so that printing it does not act
        // on the reader's terminal.
        for (const std::string& sequence : attribute_sequences(s.output()))
            EXPECT_TRUE(sequence == "\x1b[0m" || sequence == "\x1b[0;5m")
                << "not only blink and reset: " << sequence.substr(1) << " " << colorterm;
    }
}

TEST_F(Terminal, AnEmptyNoColorLeavesTheColours) {
    harness::Options o = options();
    o.set_env.push_back({"NO_COLOR", ""});
    harness::Session s(o);
    run_to_end(s);
    // Colours 11 and 1 come out as palette entries 14 and 4, the same as with NO_COLOR not set at
    // all.
    EXPECT_EQ(s.cell(5, 20).fg_index, ansi_index(11)) << s.describe();
    EXPECT_EQ(s.cell(5, 20).bg_index, ansi_index(1));
}

// What the terminal receives: the lines with the terminal's line ends.
std::string as_received(const std::string& lines) {
    std::string received;
    for (char c : lines) received += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return received;
}

// The what field becomes part of the test's name, so it must be unique among the cases and hold
// only letters, digits and underscores.
struct line_mode_case {
    const char* what;
    const char* term;  // nullptr: not set
    const char* locale;
};
// PrintToStringParamName calls this to name each case. It must stay in the namespace of
// line_mode_case, where googletest's printer looks it up.
void PrintTo(const line_mode_case& c, std::ostream* out) { *out << c.what; }

// Terminal is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LineMode : public Terminal, public ::testing::WithParamInterface<line_mode_case> {};

TEST_P(LineMode, TheTextsComeAsPlainLinesInOrderWithNoEscapeSequence) {
    harness::Options o = options();
    o.set_env[0] = {"LC_ALL", GetParam().locale};
    if (GetParam().term != nullptr)
        o.set_env.push_back({"TERM", GetParam().term});
    else
        o.unset_env.push_back("TERM");
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(exited_with(status, 0));
    EXPECT_EQ(s.output(), as_received(std::string(expected::welcome_lines) +
                                      expected::not_installed_lines +
                                      expected::cant_find_lines("BALEMIRE.WAD") +
                                      expected::exit_output()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineMode,
    ::testing::Values(line_mode_case{"dumb", "dumb", "C.UTF-8"},
                      line_mode_case{"dumb_without_utf8", "dumb", "C"},
                      line_mode_case{"empty", "", "C.UTF-8"},
                      line_mode_case{"unset", nullptr, "C.UTF-8"}),
    ::testing::PrintToStringParamName());

// A whole BALEM_FX.WAD in any case is an installation; one that is no
// whole sprite build (cut short by a power cut, a directory of that name, or
// a whole WAD that no build is) is not: the box says it is broken.
TEST_F(Terminal, TheBuiltFileCountsInAnyCaseAndOnlyWhenWhole) {
    // Only the four-byte signature differs from a whole build, so the case fails on that alone.
    const std::string iwad = "IWAD" + expected::whole_wad().substr(4);
    // S_START has no S_END after it: a well-formed WAD whose sprite section is never closed.
    const std::string sprites_left_open =
        harness::make_wad("PWAD", {{"S_START", ""}, {"BALMA0", std::string(20, 's')}});
    struct built_file_case {
        const char* entry;
        const char* contents;  // nullptr: a directory; "": a whole build
        int row_1, row_2;      // the box's rows that say what comes next
        const char* text_1;
        const char* text_2;
        // Kept as a std::string because WAD data holds zero bytes, at which a const char* would be
        // cut short.
        std::string bytes = "";  // written when contents is "bytes"
    } const cases[] = {
        {"balem_fx.wad", "", 9, 11, "BALEM_FX.WAD in current directory.",
         "Attempting to start the BALEMIRE..."},
        {"Balem_Fx.Wad", "", 9, 11, "BALEM_FX.WAD in current directory.",
         "Attempting to start the BALEMIRE..."},
        {"BALEM_FX.WAD", "PWAD", 8, 9, "Found a broken BALEM_FX.WAD in the",
         "directory.  Attempting installation.."},
        {"balem_fx.wad", nullptr, 8, 9, "Found a broken BALEM_FX.WAD in the",
         "directory.  Attempting installation.."},
        {"BALEM_FX.WAD", "bytes", 8, 9, "Found a broken BALEM_FX.WAD in the",
         "directory.  Attempting installation..", iwad},
        {"BALEM_FX.WAD", "bytes", 8, 9, "Found a broken BALEM_FX.WAD in the",
         "directory.  Attempting installation..", sprites_left_open},
    };
    for (const built_file_case& c : cases) {
        // The launcher matches the name in any case, so a file left by the previous round under
        // another spelling could decide this one. All three spellings are cleared, and a name that
        // is not there counts as removed.
        for (const char* earlier : {"BALEM_FX.WAD", "balem_fx.wad", "Balem_Fx.Wad"})
            ASSERT_EQ(harness::remove_all_below(path(earlier)), "");
        // The null test has to come first, as the next branch reads contents[0].
        if (c.contents == nullptr)
            ASSERT_EQ(mkdir(path(c.entry).c_str(), 0755), 0);
        else if (c.contents[0] == '\0')
            dir_.make_files({c.entry});
        else if (std::string(c.contents) == "bytes")
            dir_.make_files({c.entry}, c.bytes);
        else
            dir_.make_files({c.entry}, c.contents);
        harness::Session s(options());
        run_to_end(s);
        EXPECT_EQ(cells(s, c.row_1, 22, 58), pad(c.text_1, 37)) << c.entry << "\n" << s.describe();
        EXPECT_EQ(cells(s, c.row_2, 22, 58), pad(c.text_2, 37)) << c.entry;
    }
}

TEST_F(Terminal, RequiredNamesInAnotherCaseOrAsDirectoriesArePresent) {
    dir_.make_files({"balemire.wad", "Doom2.Exe", "doom2.wad"});
    ASSERT_EQ(mkdir(path("bsprites.WAD").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("deusf.exe").c_str(), 0755), 0);
    dir_.stand_in("deusf", "exit 9\n");
    harness::Session s(options());
    run_to_end(s);
    // All five were found: the installation went as far as the tool.
    EXPECT_EQ(cells(s, 18, 21, 60), pad("   !! The sprite tool failed with ", 40)) << s.describe();
}

TEST_F(Terminal, ADirectoryThatMayNotBeSearchedGivesError13) {
    // The game directory is root's with mode 0700: for nobody, every look
    // into it is refused.
    dir_.make_files(install_files);
    // setpriv drops to nobody and then runs the launcher, since root would not be refused by the
    // directory's mode.
    harness::Options o = options();
    o.program = "/usr/bin/setpriv";
    o.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", BALEMIRE_BINARY};
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(chmod(dir_.game().c_str(), 0700), 0);
    harness::Session s(o);
    int status = run_to_end(s);
    EXPECT_TRUE(exited_with(status, 0)) << s.describe();
    EXPECT_EQ(cells(s, 8, 22, 58), pad("Can't find BALEM_FX.WAD in current ", 37))
        << "a failed look counts as not installed\n" << s.describe();
    // 13 is EACCES. The files do exist, so the panel has to name the refusal, at the first
    // required file, and not report that file as missing.
    EXPECT_EQ(cells(s, 18, 21, 60), pad("   !! DOS error 13 while ", 40));
    EXPECT_EQ(cells(s, 19, 21, 60), pad("      accessing BALEMIRE.WAD !!", 40));
}

}  // namespace
