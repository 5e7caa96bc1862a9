// Writes one constant text through screen_text.
#pragma once

// Copies the text into screen_text, cut to its size, and writes it with
// output_text at the text position.
void write_text(const char* text);
