/*
 * Pure arithmetic on the cursor position decides whether output reached the exit line's row.
 */
#include "platform/row_below_output.h"

namespace {

constexpr int exit_line_row = 24;

}  // namespace

int row_below_output(int row, int column, int rows) {
    const int own_row = rows < exit_line_row ? rows : exit_line_row;
    if (row < own_row || (row == own_row && column == 1)) return 0;
    // On 25 rows, a cursor at (24, 10) gives 25, at (25, 1) also 25.
    return column == 1 ? row : row + 1;
}
