// What the DOS stand-ins for the game, the sprite tool and the screen dump
// share: files through interrupt 21h, the command tail, and the dump of the
// text screen that the tests under DOSBox read back.
#pragma once

// A new file of that name, emptied; -1 when it could not be made.
int create_file(const char* name);
bool write_file(int handle, const void* data, unsigned size);
void close_file(int handle);
void make_directory(const char* name);

// The command tail DOS gave the program, without its count and carriage
// return, as a zero-terminated text.
const char* command_tail();

// Writes a dump of the moment to the file: the 128 bytes of the command
// tail as DOS gave them (count, characters, carriage return), the cursor's
// row and column from 0 (one byte each), and the 4000 bytes of the 80x25
// text screen (character, attribute).
void write_screen_dump(const char* file_name);

// The decimal number at the start of the text, or fallback when there is none.
int decimal_value(const char* text, int fallback);

// The hexadecimal number at the start of the text (digits 0-9, A-F).
unsigned hexadecimal_value(const char* text);

// Puts a key (scan code in the high byte, character in the low) into the
// BIOS's keyboard buffer, as if it were typed (interrupt 16h, function 05h).
void type_key(unsigned short key);

// The next key waiting in the BIOS's keyboard buffer, without taking it;
// -1 when none is waiting.
int waiting_key();

[[noreturn]] void end_program(int status);
