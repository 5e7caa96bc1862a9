// The one formatter of the program's texts: bounded, with a constant format,
// the same on every host (the DOS build has no C library to lend one).
#pragma once

// Formats into buffer, never past size bytes, and always ends the text with
// a zero when size is not 0. The formats the texts use: %s, %c, %d, %ld,
// %lld, %u and %%; any other is shown as it stands. Returns the length the
// whole text would have.
int format_text(char* buffer, int size, const char* format, ...);
