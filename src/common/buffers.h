// The two buffers that the program's texts pass through.
#pragma once

// Each piece of screen text is formatted here before output_text writes it.
// The longest text is the 67-character credit line.
constexpr int screen_text_size = 80;
extern char screen_text[screen_text_size];

// The one problem message that the problem panel shows. It holds the
// panel's three rows whole, 39 characters each with two line ends between
// them, and the terminating zero: the panels after the sprite tool take the
// third row to say where the tool's messages are (105 characters for the
// failed tool with an 11-digit status).
constexpr int problem_text_size = 128;
extern char problem_text[problem_text_size];

// Copies a constant text into one of the buffers, cut to its size and
// always zero-terminated: what snprintf's "%s" gave, without formatting.
void copy_text(char* buffer, int size, const char* text);
