// Asking the terminal where its cursor stands.
#pragma once

// How long the terminal has to answer, in milliseconds: far more than a
// terminal on this machine or across a network takes, short enough that a
// terminal that never answers holds the end of a run back unnoticed.
constexpr int cursor_answer_milliseconds = 500;

// Asks the controlling terminal for its cursor's place (ESC [ 6 n, answered
// ESC [ ROW ; COLUMN R) and sets *row and *column from 1. False when it
// cannot be asked (no terminal, the program not in its foreground, keys
// typed and not yet read, which the answer would come behind) or did not
// answer in time. The terminal's mode is given back as it was, and signals
// that would end or stop the program wait until it is.
bool query_cursor(int* row, int* column);
