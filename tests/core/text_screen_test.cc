// The text-screen layer: windows, positions, colours, wrapping, scrolling.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "fake_host.h"
#include "screen/text_screen.h"
#include "screen/text_screen_state.h"

namespace {

// Drives the text-screen layer through its free functions and checks both what it keeps and what
// it hands over. Text output fills a model of cells, read back with screen_cell_at and
// fake::model_row, while update_screen passes changed cells, the cursor and the written lines to
// the fake host, which records them in its updates. The layer and the host are shared by all tests
// here, so each fixture calls fake::reset in SetUp. The order of calls matters: window, position
// and colours act on the output that follows, and a hand-over covers what happened since the one
// before.
class TextScreen : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(TextScreen, StartsWithTheWholeScreenLightGreyOnBlackAndNothingKnown) {
    EXPECT_EQ(text_row(), 1);
    EXPECT_EQ(text_column(), 1);
    EXPECT_FALSE(screen_cell_at(1, 1).known);
    output_text("A");
    EXPECT_EQ(screen_cell_at(1, 1).character, 'A');
    EXPECT_EQ(screen_cell_at(1, 1).attribute, 0x07);
    EXPECT_TRUE(screen_cell_at(1, 1).known);
    EXPECT_FALSE(screen_cell_at(1, 2).known);
}

struct window_case {
    const char* what;
    int top, left, bottom, right;
    // The window that results, seen through where (1,1) and (99,99) land.
    int first_row, first_column, last_row, last_column;
};
// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName turns its output
// into the test's name. So each what must be unique within its suite and made of letters, digits
// and underscores only.
void PrintTo(const window_case& c, std::ostream* out) { *out << c.what; }

class WindowClamping : public ::testing::TestWithParam<window_case> {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_P(WindowClamping, SetsSwapsAndClamps) {
    const window_case& c = GetParam();
    // Moves off the corner first. From (1,1) the whole-screen case would pass even if setting a
    // window left the position alone.
    set_text_position(3, 3);
    set_text_window(c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(text_row(), c.first_row) << "the position goes to the top-left";
    EXPECT_EQ(text_column(), c.first_column);
    // Positions outside the window stop at its edges, and text_row and text_column report screen
    // coordinates: for the window 6, 22, 14, 58 this gives 14 and 58, not 9 and 37.
    set_text_position(99, 99);
    EXPECT_EQ(text_row(), c.last_row);
    EXPECT_EQ(text_column(), c.last_column);
    set_text_position(-5, 0);
    EXPECT_EQ(text_row(), c.first_row);
    EXPECT_EQ(text_column(), c.first_column);
}

// Corners given in the wrong order are swapped for each axis by itself, and each edge is limited
// to the 25 by 80 screen: -3, 0, 40, 200 becomes 1, 1, 25, 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowClamping,
    ::testing::Values(
        window_case{"message_window", 6, 22, 14, 58, 6, 22, 14, 58},
        window_case{"whole_screen", 1, 1, 25, 80, 1, 1, 25, 80},
        window_case{"rows_reversed", 14, 22, 6, 58, 6, 22, 14, 58},
        window_case{"columns_reversed", 6, 58, 14, 22, 6, 22, 14, 58},
        window_case{"beyond_the_screen", -3, 0, 40, 200, 1, 1, 25, 80},
        window_case{"one_cell", 10, 10, 10, 10, 10, 10, 10, 10}),
    ::testing::PrintToStringParamName());

struct color_case {
    const char* what;
    int text_color;
    long background;
    unsigned char attribute;
};
void PrintTo(const color_case& c, std::ostream* out) { *out << c.what; }

class Colors : public ::testing::TestWithParam<color_case> {
  protected:
    void SetUp() override { fake::reset(); }
};

// The low four bits hold the text colour, the next three the background, and the top bit the
// blink, which text colours 16 to 31 ask for. Text 31 on background 4 is 0x80 + 0x40 + 0x0F =
// 0xCF. Text colours outside 0 to 31 become 15, while a background keeps its low three bits, so 9
// and -7 both give 1.
TEST_P(Colors, GiveTheAttributeOfTheNextCell) {
    const color_case& c = GetParam();
    set_text_color(c.text_color);
    set_background_color(c.background);
    output_text("x");
    EXPECT_EQ(screen_cell_at(1, 1).attribute, c.attribute)
        << "text " << c.text_color << " background " << c.background;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Colors,
    ::testing::Values(color_case{"grey_on_black", 7, 0, 0x07},
                      color_case{"light_cyan_on_blue", 11, 1, 0x1B},
                      color_case{"white_on_red", 15, 4, 0x4F},
                      color_case{"white_blinking", 31, 4, 0xCF},
                      color_case{"black_blinking", 16, 0, 0x80},
                      color_case{"text_32_gives_15", 32, 0, 0x0F},
                      color_case{"text_minus_1_gives_15", -1, 0, 0x0F},
                      color_case{"background_cut_to_3_bits", 7, 9, 0x17},
                      color_case{"negative_background_cut", 7, -7, 0x17},
                      color_case{"long_background_cut", 7, 0x10000 + 2, 0x27}),
    ::testing::PrintToStringParamName());

// A cell takes its attribute when it is written; later colour calls count only for later cells.
TEST_F(TextScreen, ColourChangesRepaintNothing) {
    output_text("a");
    set_text_color(14);
    set_background_color(2);
    EXPECT_EQ(screen_cell_at(1, 1).attribute, 0x07);
}

// The second colour replaces the blink along with the colour; were the blink bit kept, the cell
// would hold 0x8F.
TEST_F(TextScreen, ABlinkingColourThenAPlainOneStopsTheBlink) {
    set_text_color(31);
    set_text_color(15);
    output_text("x");
    EXPECT_EQ(screen_cell_at(1, 1).attribute, 0x0F);
}

TEST_F(TextScreen, LineEndAndCarriageReturn) {
    set_text_window(6, 22, 14, 58);
    // The line end goes to the window's left column on row 7, and the carriage return goes back to
    // column 22 of that same row. X then overwrites the d and leaves ef standing.
    output_text("abc\ndef\rX");
    EXPECT_EQ(fake::model_row(6, 22, 24), "abc");
    EXPECT_EQ(fake::model_row(7, 22, 24), "Xef");
    EXPECT_EQ(text_row(), 7);
    EXPECT_EQ(text_column(), 23);
}

TEST_F(TextScreen, ControlBytesOtherThanLineEndsGoIntoCells) {
    output_text("\x01\x07\x1b");
    EXPECT_EQ(screen_cell_at(1, 1).character, 0x01);
    EXPECT_EQ(screen_cell_at(1, 2).character, 0x07);
    EXPECT_EQ(screen_cell_at(1, 3).character, 0x1B);
}

// The text is exactly 37 characters, so the last one fills column 58 and the position is already
// at row 7. The line end then moves on to row 8, and row 7 stays unwritten, which model_row shows
// as a dot.
TEST_F(TextScreen, AFullRowMovesOnAtOnceSoALineEndLeavesAnEmptyRow) {
    set_text_window(6, 22, 14, 58);  // 37 columns
    output_text("directory.  Attempting installation..");
    EXPECT_EQ(text_row(), 7);
    EXPECT_EQ(text_column(), 22);
    output_text("\nnext");
    EXPECT_EQ(fake::model_row(7, 22, 22), ".");
    EXPECT_EQ(fake::model_row(8, 22, 25), "next");
}

// Of the 43 characters, 39 fill row 18, up to the last 8, and the remaining four start row 19 at
// column 21.
TEST_F(TextScreen, LongTextWrapsAtTheWindowsLastColumn) {
    set_text_window(18, 21, 20, 59);  // 39 columns
    output_text("0123456789012345678901234567890123456789ABC");
    EXPECT_EQ(fake::model_row(18, 21, 59), "012345678901234567890123456789012345678");
    EXPECT_EQ(fake::model_row(19, 21, 24), "9ABC");
    EXPECT_FALSE(screen_cell_at(18, 60).known) << "nothing outside the window";
}

TEST_F(TextScreen, ScrollingMovesOnlyTheWindowAndTheNewRowIsInTheCurrentColours) {
    set_text_window(1, 1, 25, 80);
    set_text_position(2, 5);
    output_text("left");   // row 2, outside the window below
    set_text_position(3, 12);
    output_text("right");  // row 3, column 12: outside the window
    set_text_window(2, 10, 4, 11);  // 3 rows of 2 columns
    output_text("aa");
    // Hands over the earlier text now, so that the second update holds only what the scroll and
    // the text after this point changed.
    update_screen();
    // Set before the scroll, so that the new bottom row tells the current colours (0x17) from the
    // earlier ones (0x07).
    set_background_color(1);
    // Row 2 already holds aa, so bb goes to row 3 and cc to row 4. Filling the last cell pushes aa
    // out, moves bb and cc up one row, and leaves the position at the start of a blank row 4.
    output_text("bbcc");  // the last cell scrolls at once
    EXPECT_EQ(fake::model_row(2, 10, 11), "bb");
    EXPECT_EQ(fake::model_row(3, 10, 11), "cc");
    EXPECT_EQ(fake::model_row(4, 10, 11), "  ");
    EXPECT_EQ(screen_cell_at(4, 10).attribute, 0x17);
    EXPECT_EQ(text_row(), 4);
    EXPECT_EQ(text_column(), 10);
    EXPECT_EQ(fake::model_row(2, 5, 8), "left");
    EXPECT_EQ(fake::model_row(3, 12, 16), "right");

    update_screen();
    const fake::terminal_update& after_scroll = fake::host().updates.at(1);
    EXPECT_EQ(after_scroll.changed_row(2, 1, 20), ".........bb.........")
        << "a scrolled window is sent again, and nothing beside it";
    EXPECT_EQ(after_scroll.changed_row(3, 1, 20), ".........cc.........");
    // The blanks of the new row count as changed cells and are sent too; the dots on both sides
    // mark cells left out of the update.
    EXPECT_EQ(after_scroll.changed_row(4, 9, 12), ".  .");
}

TEST_F(TextScreen, AHandOverSendsWhatChangedSinceTheLastOne) {
    output_text("abc");
    update_screen();
    set_text_position(1, 2);
    output_text("b");  // as it was
    set_text_color(14);
    output_text("x");  // another colour
    update_screen();
    // With nothing changed the host still gets an update, only without changed cells, which is why
    // three are expected.
    update_screen();
    ASSERT_EQ(fake::host().updates.size(), 3u);
    EXPECT_EQ(fake::host().updates[0].changed_row(1, 1, 4), "abc.");
    EXPECT_EQ(fake::host().updates[1].changed_row(1, 1, 4), "..x.")
        << "a cell written again as it was is not sent again";
    EXPECT_EQ(fake::host().updates[2].changed_row(1, 1, 4), "....");
    EXPECT_EQ(fake::host().updates[2].row(1, 1, 4), "abx.") << "the cells stay";
}

TEST_F(TextScreen, TheTextPositionStartsWhereTheHostSaysTheCursorIs) {
    fake::host().cursor_start_row = 7;
    fake::host().cursor_start_column = 30;
    // The host's cursor is read when the layer starts, so the fields have to be set before this
    // call.
    start_text_screen();
    EXPECT_EQ(text_row(), 7);
    EXPECT_EQ(text_column(), 30);
    // Writing a cell shows that the position is really used for output, not just reported.
    output_text("x");
    EXPECT_TRUE(screen_cell_at(7, 30).known);

    fake::host().cursor_start_row = 99;
    fake::host().cursor_start_column = 0;
    start_text_screen();
    EXPECT_EQ(text_row(), 25) << "clamped into the screen";
    EXPECT_EQ(text_column(), 1);
}

// The second line end comes on row 7, the window's last, so one is pushed out and two moves up to
// make room for three.
TEST_F(TextScreen, LineEndOnTheLastRowScrolls) {
    set_text_window(6, 22, 7, 30);
    output_text("one\ntwo\nthree");
    EXPECT_EQ(fake::model_row(6, 22, 24), "two");
    EXPECT_EQ(fake::model_row(7, 22, 26), "three");
}

// The cursor goes along in screen coordinates, one column past the text: hello covers columns 22
// to 26, so it stands at 27.
TEST_F(TextScreen, TheTerminalGetsTheModelAndTheTextPosition) {
    set_text_window(6, 22, 14, 58);
    output_text("\nhello");
    update_screen();
    ASSERT_EQ(fake::host().updates.size(), 1u);
    const fake::terminal_update& update = fake::host().updates[0];
    EXPECT_EQ(update.row(7, 22, 26), "hello");
    EXPECT_EQ(update.cursor_row, 7);
    EXPECT_EQ(update.cursor_column, 27);
}

// The lines handed over for a terminal that cannot place the cursor.
struct lines_case {
    const char* what;
    // Kept as a function because the parameters are built before the tests run, while the output
    // must come after SetUp has reset the layer.
    std::function<void()> write;
    const char* lines;
};
void PrintTo(const lines_case& c, std::ostream* out) { *out << c.what; }

class Lines : public ::testing::TestWithParam<lines_case> {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_P(Lines, AreTheTextsAsWritten) {
    GetParam().write();
    update_screen();
    ASSERT_EQ(fake::host().updates.size(), 1u);
    EXPECT_EQ(fake::host().updates[0].lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        lines_case{"scrolled_out_of_the_window",
                   [] {
                       // Two rows cannot hold four lines, so the expected text can only come from
                       // what was written, not from the cells left on the screen.
                       set_text_window(6, 22, 7, 58);
                       output_text("one\ntwo\nthree\nfour\n");
                   },
                   "one\ntwo\nthree\nfour\n"},
        lines_case{"a_wrap_is_no_line_end",
                   [] {
                       // Three columns break the seven letters into rows abc, def and g, yet the
                       // line handed over stays in one piece.
                       set_text_window(1, 1, 3, 3);
                       output_text("abcdefg\n");
                   },
                   "abcdefg\n"},
        lines_case{"a_placement_ends_a_line",
                   [] {
                       output_text("ab");
                       set_text_position(9, 9);
                       output_text("cd");
                       // Ends the line cd. The hand-over that follows finds no open line and adds
                       // no second line end.
                       set_text_window(1, 1, 25, 80);
                   },
                   "ab\ncd\n"},
        lines_case{"a_placement_adds_no_empty_line",
                   [] {
                       output_text("ab\n");
                       // The line was already ended by its own line end, so neither placement adds
                       // one; only the line end written last makes the empty line.
                       set_text_position(9, 9);
                       set_text_window(1, 1, 25, 80);
                       output_text("\n");
                   },
                   "ab\n\n"},
        lines_case{"a_carriage_return_ends_a_line",
                   [] { output_text("ab\rcd\n"); },
                   "ab\ncd\n"},
        lines_case{"trailing_blanks_are_dropped_and_blank_lines_kept",
                   [] { output_text("  ab  \n   \n\ncd \n"); },
                   "  ab\n\n\ncd\n"},
        lines_case{"a_frame_is_left_out_and_its_title_kept",
                   [] {
                       // Each piece of the frame becomes a line of its own, ended by a placement
                       // or a line end. Lines made only of frame characters and blanks vanish
                       // whole, without leaving an empty line. The title, written over the top
                       // edge afterwards, is a separate line and loses just its trailing blank.
                       set_text_position(5, 20);
                       output_text("\xC9\xCD\xCD\xCD\xCD\xBB");
                       set_text_position(6, 20);
                       output_text("\xBA    \xBA\n");
                       set_text_position(7, 20);
                       output_text("\xC8\xCD\xCD\xCD\xCD\xBC");
                       set_text_position(5, 21);
                       output_text(" Hi ");
                       set_text_position(6, 21);
                   },
                   " Hi\n"},
        lines_case{"line_drawing_beside_text_stays",
                   [] { output_text("\xCD\xCD Hi \xCD\xCD\n"); },
                   "\xCD\xCD Hi \xCD\xCD\n"},
        lines_case{"control_bytes_are_text",
                   [] { output_text("\x01\x1b[2J\n"); },
                   "\x01\x1b[2J\n"}),
    ::testing::PrintToStringParamName());

TEST_F(TextScreen, AHandOverEndsTheLineAndHandsEachLineOverOnce) {
    set_text_window(6, 22, 14, 58);
    output_text("Installing..");
    update_screen();
    // The first line end meets a line the hand-over has already closed, so it gives an empty line.
    // The two frame characters are closed by the next hand-over and dropped.
    output_text("\nDone.\n\xCD\xCD");  // a frame's start
    update_screen();
    update_screen();
    ASSERT_EQ(fake::host().updates.size(), 3u);
    EXPECT_EQ(fake::host().updates[0].lines, "Installing..\n")
        << "the tool's own output starts on a line of its own";
    EXPECT_EQ(fake::host().updates[1].lines, "\nDone.\n");
    EXPECT_EQ(fake::host().updates[2].lines, "");
}

TEST_F(TextScreen, LinesBeyondWhatTheLayerHoldsAreCutStillEndingInALineEnd) {
    // Writes 1100 bytes in all, 100 lines of 11. A result below 1100 proves that something was
    // cut, and the lower bound of 400 leaves the exact capacity open.
    for (int i = 0; i < 100; ++i) output_text("0123456789\n");
    update_screen();
    const std::string& lines = fake::host().updates.at(0).lines;
    EXPECT_GE(lines.size(), 400u);
    EXPECT_LT(lines.size(), 1100u);
    EXPECT_EQ(lines.substr(0, 22), "0123456789\n0123456789\n") << "the first lines kept";
    EXPECT_EQ(lines.back(), '\n');
    output_text("after\n");
    update_screen();
    EXPECT_EQ(fake::host().updates.at(1).lines, "after\n") << "room again after a hand-over";
}

}  // namespace
