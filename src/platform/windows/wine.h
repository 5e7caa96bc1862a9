// What the Windows host needs to know of Wine, whose conhost shows the
// console on a Unix terminal with escape sequences.
#pragma once

#include <windows.h>

// Whether the program runs under Wine rather than on Windows itself.
bool running_under_wine();

// Conhost sends a blank in attribute 7 (light grey on black) that only such
// blanks follow to the end of its row as "erase to end of line", which
// wipes what the terminal showed right of it. With this bit added the
// colours go out the same but the blank is not taken for empty.
constexpr WORD wine_not_empty_mark = COMMON_LVB_GRID_HORIZONTAL;
constexpr WORD wine_empty_attribute = 0x07;
