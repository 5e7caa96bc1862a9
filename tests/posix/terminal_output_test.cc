// The bytes the POSIX host's terminal writes for a screen
// (tests/posix/terminal_probe.cc): exactly, for a few cells, in 16 colours, in
// truecolor and without UTF-8; and all of them, for a screen that needs far
// more bytes than its output buffer holds.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal_session.h"

namespace {

harness::Options probe(const std::string& which, const std::string& locale,
                       const std::string& colorterm) {
    harness::Options o;
    o.program = TERMINAL_PROBE;
    o.args = {which};
    o.set_env = {{"LC_ALL", locale}, {"TERM", "xterm-256color"}};
    o.unset_env = {"COLORTERM", "NO_COLOR", "LANG", "LC_CTYPE"};
    if (!colorterm.empty()) o.set_env.push_back({"COLORTERM", colorterm});
    return o;
}

struct bytes_case {
    const char* what;
    const char* locale;
    const char* colorterm;
    const char* bytes;
};

class ExactBytes : public ::testing::TestWithParam<bytes_case> {};

// One write: each run of cells starts with a cursor move, each change of
// colour with a complete SGR from 0; after the last column the cursor's
// place is unknown, so the next cell is moved to even when it follows; the
// cursor goes to its place and the attributes are reset at the end.
TEST_P(ExactBytes, ForAFewCells) {
    const bytes_case& c = GetParam();
    harness::Session s(probe("sample", c.locale, c.colorterm));
    s.start();
    int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s.describe();
    EXPECT_EQ(s.output(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactBytes,
    ::testing::Values(
        bytes_case{"sixteen_colours", "C.UTF-8", "",
                   "\x1b[1;1H\x1b[0;93;44mAB"
                   "\x1b[2;79H\xe2\x95\x90\x1b[0;97;41m\xe2\x95\x97"
                   "\x1b[25;80H\x1b[0;5;97;44m\xe2\x95\x94"
                   "\x1b[24;10H\x1b[0m"},
        bytes_case{"truecolor", "C.UTF-8", "truecolor",
                   "\x1b[1;1H\x1b[0;38;2;255;255;85;48;2;0;0;170mAB"
                   "\x1b[2;79H\xe2\x95\x90\x1b[0;38;2;255;255;255;48;2;170;0;0m\xe2\x95\x97"
                   "\x1b[25;80H\x1b[0;5;38;2;255;255;255;48;2;0;0;170m\xe2\x95\x94"
                   "\x1b[24;10H\x1b[0m"},
        bytes_case{"ascii_stand_ins", "C", "",
                   "\x1b[1;1H\x1b[0;93;44mAB"
                   "\x1b[2;79H=\x1b[0;97;41m+"
                   "\x1b[25;80H\x1b[0;5;97;44m+"
                   "\x1b[24;10H\x1b[0m"}),
    [](const auto& info) { return std::string(info.param.what); });

// Every cell in another colour than the one before it: in truecolor about
// 34 bytes a cell, some 68 KB in all. Every cell arrives, in its colour.
TEST(ManyBytes, AFullScreenArrivesWhole) {
    harness::Session s(probe("full", "C.UTF-8", "truecolor"));
    s.start();
    int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s.describe();
    EXPECT_GT(s.output().size(), 60000u);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const harness::Cell cell = s.cell(row, column);
            const bool odd = (row + column) % 2 != 0;
            ASSERT_EQ(cell.text, std::string(1, static_cast<char>('A' + (row + column) % 26)))
                << "row " << row << ", column " << column << "\n" << s.describe();
            ASSERT_EQ(cell.fg_rgb, odd ? 0xFFFF55u : 0xFFFFFFu) << row << "," << column;
            ASSERT_EQ(cell.bg_rgb, odd ? 0x0000AAu : 0xAA0000u) << row << "," << column;
        }
    }
    EXPECT_EQ(s.cursor_row(), 24);
    EXPECT_EQ(s.cursor_column(), 10);
}

}  // namespace
