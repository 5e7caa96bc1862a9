// A terminal's screen, as a terminal emulator reads it back, compared cell
// by cell (character, colour, blink) and by its cursor with a scenario's
// picture (scenario_model.h), the way each terminal host draws the DOS
// attributes: the POSIX host as ANSI colours with blink, Wine's conhost
// with light grey as the terminal's own colour and no blink.
#pragma once

#include <string>

#include "scenario_model.h"
#include "terminal_session.h"

namespace scenario {

// The cells where the terminal differs from EXPECTED, at most ten, their
// count, and the cursor; "" when it shows the picture.
std::string terminal_differences(const picture& expected, const harness::Session& s, host h);

// Compares the terminal with EXPECTED at MOMENT; while the program runs,
// first waits (the session's limit) for the terminal to show it, since a
// host may still be drawing. A difference fails the test with WHERE, the
// moment and the cells; returns whether it showed the picture.
bool expect_terminal(const std::string& where, int moment, const picture& expected,
                     harness::Session& s, host h);

// The free space the window says, "Current drive has N free.", anywhere on
// the screen; -1 where it says none.
long long free_bytes_shown(const harness::Session& s);

}  // namespace scenario
