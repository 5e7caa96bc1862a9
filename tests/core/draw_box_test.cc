// The framed box: what it covers and the shapes at its limits.

#include <gtest/gtest.h>

#include <ostream>

#include "fake_host.h"
#include "screen/draw_box.h"
#include "screen/text_screen.h"
#include "screen/text_screen_state.h"

namespace {

// The box's rows between two columns, frame drawn in ASCII for readability.
std::string box_rows(int first_row, int last_row, int first, int last) {
    std::string rows;
    for (int row = first_row; row <= last_row; ++row) {
        for (char c : fake::model_row(row, first, last)) {
            // Where char is signed, the frame bytes are negative and would match none of these
            // labels; the cast turns them back into 0xC9 and so on.
            switch (static_cast<unsigned char>(c)) {
                case 0xC9: rows += 'F'; break;  // top-left
                case 0xBB: rows += '7'; break;  // top-right
                case 0xC8: rows += 'L'; break;  // bottom-left
                case 0xBC: rows += 'J'; break;  // bottom-right
                case 0xCD: rows += '='; break;
                case 0xBA: rows += '|'; break;
                default: rows += c;
            }
        }
        rows += '\n';
    }
    return rows;
}

// The right side stands in column right + 1. For left 10 and right 13 the corners are in columns
// 10 and 14 with three bars between, and drawn covers columns 9 to 15, seven characters a row.
struct box_case {
    const char* what;
    int left, top, right, bottom;
    const char* drawn;  // rows top-1 .. bottom+1, columns left-1 .. right+2
};
void PrintTo(const box_case& c, std::ostream* out) { *out << c.what; }

class DrawBox : public ::testing::TestWithParam<box_case> {
  protected:
    // Cells that nothing has written since the reset read as '.', so the dots around each picture
    // show that the box stays inside its edges.
    void SetUp() override { fake::reset(); }
};

TEST_P(DrawBox, Covers) {
    const box_case& c = GetParam();
    draw_box(c.left, c.top, c.right, c.bottom, 1, 11);
    EXPECT_EQ(box_rows(c.top - 1, c.bottom + 1, c.left - 1, c.right + 2), c.drawn);
}

// With top equal to bottom both edges fall on one row and the bottom corners are what remains.
// With right equal to left the corners take columns 10 and 11, and nothing lies between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawBox,
    ::testing::Values(
        box_case{"three_rows", 10, 5, 13, 7,
                 ".......\n"
                 ".F===7.\n"
                 ".|   |.\n"
                 ".L===J.\n"
                 ".......\n"},
        box_case{"two_rows_no_interior", 10, 5, 12, 6,
                 "......\n"
                 ".F==7.\n"
                 ".L==J.\n"
                 "......\n"},
        box_case{"one_row_bottom_edge_over_top", 10, 5, 12, 5,
                 "......\n"
                 ".L==J.\n"
                 "......\n"},
        box_case{"right_equal_to_left", 10, 5, 10, 7,
                 "....\n"
                 ".F7.\n"
                 ".||.\n"
                 ".LJ.\n"
                 "....\n"}),
    ::testing::PrintToStringParamName());

TEST(DrawBoxBottomAboveTop, DrawsOneRowWithTheBottomCornersAtTop) {
    fake::reset();
    draw_box(10, 5, 12, 3, 1, 11);
    // Reads the rows around top, which is 5. The picture is the same as for a bottom of 5, so a
    // bottom above top counts as a box of one row.
    EXPECT_EQ(box_rows(4, 6, 9, 14), "......\n.L==J.\n......\n");
}

TEST(DrawBoxColours, FillsTheInteriorInTheBoxColoursAndLeavesThemSet) {
    fake::reset();
    output_text("old text that the box covers");
    draw_box(1, 1, 10, 3, 4, 15);
    // Nine blanks for columns 2 to 10: the interior is written with spaces, not left as untouched
    // cells.
    EXPECT_EQ(fake::model_row(2, 2, 10), "         ");
    // The background, 4, is in the high four bits and the foreground, 15, in the low: 4 * 16 + 15
    // is 0x4F.
    EXPECT_EQ(screen_cell_at(2, 5).attribute, 0x4F);
    EXPECT_EQ(screen_cell_at(1, 11).attribute, 0x4F) << "right side in column right + 1";
    EXPECT_EQ(text_row(), 3);
    EXPECT_EQ(text_column(), 12) << "just after the bottom-right corner";
    // Written only so that its attribute can be read: text after the box takes the box's colours
    // until they are changed.
    output_text("z");
    EXPECT_EQ(screen_cell_at(3, 12).attribute, 0x4F);
}

}  // namespace
