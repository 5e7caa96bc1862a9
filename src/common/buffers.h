// The two buffers that the program's texts pass through.
#pragma once

// Each piece of screen text is formatted here before output_text writes it.
// The longest text is the 67-character credit line.
constexpr int screen_text_size = 80;
extern char screen_text[screen_text_size];

// The one problem message that the problem panel shows: 79 characters and
// the terminating zero.
constexpr int problem_text_size = 80;
extern char problem_text[problem_text_size];

// Copies a constant text into one of the buffers, cut to its size and
// always zero-terminated: what snprintf's "%s" gave, without formatting.
void copy_text(char* buffer, int size, const char* text);
