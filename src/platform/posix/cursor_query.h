// Asking the terminal where its cursor stands.
#pragma once

// How long the terminal has to answer, in milliseconds: more than a
// terminal on this machine or across a slow network takes. Only a terminal
// that answers neither question (the place, what it is) holds the end of a
// run back that long; every other one ends the wait with its answers.
constexpr int cursor_answer_milliseconds = 2000;

// How an asking came out.
enum cursor_query_result {
    cursor_not_asked,  // nothing was asked; LEAD may not have gone out
    cursor_not_told,   // asked, and the terminal did not say in time
    cursor_told,       // *row and *column hold its answer
};

// Asks the controlling terminal for its cursor's place (ESC [ 6 n, answered
// ESC [ ROW ; COLUMN R), and then what it is (ESC [ c), whose answer comes
// behind the first and ends the wait, and sets *row and *column from 1.
// LEAD (the attributes' reset, say), when not null, goes out in the same
// write, ahead of the questions; where nothing is asked it is not written.
// Nothing is asked when it cannot be (no terminal, the program not in its
// foreground, keys typed and not yet read, which the answers would come
// behind, the write failed). The terminal's mode is given back as it
// was, and signals that would end or stop the program wait until it is.
cursor_query_result query_cursor(const char* lead, int* row, int* column);
