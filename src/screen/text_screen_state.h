// What the text-screen layer holds now, read by the tests and by the
// layer itself; the program's other parts go through text_screen.h.
#pragma once

#include "platform/host.h"

const screen_cell& screen_cell_at(int row, int column);
int text_row();     // the text position in screen coordinates
int text_column();
