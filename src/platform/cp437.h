// The glyphs of code page 437, the character set of the DOS text screen.
#pragma once

// The Unicode code point that shows this byte's glyph. 0x00 and 0x20 are
// blanks; the control bytes have their DOS pictures (0x01 is U+263A).
unsigned cp437_code_point(unsigned char byte);

// Writes the byte's glyph in UTF-8 into out (room for 3 bytes); returns the
// number of bytes written.
int cp437_to_utf8(unsigned char byte, char* out);

// A plain ASCII stand-in for the byte, for terminals without UTF-8: printable
// ASCII as it is, the double-line frame as + = |, anything else as ?.
char cp437_ascii_stand_in(unsigned char byte);
