// A rectangle framed by a double line and filled with blanks.
#pragma once

// Each corner column first, then row, in the current window's coordinates.
// The right-hand side stands in column right + 1. Leaves both colours set
// to the box's. Returns 1.
int draw_box(int left, int top, int right, int bottom, int background_color,
             int text_color);
