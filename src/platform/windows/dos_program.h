// Whether a program of the current directory is a 16-bit DOS program,
// which 64-bit Windows cannot run (it has no NTVDM).
#pragma once

// Whether the program that LINE's first word starts from the current
// directory, as the command interpreter finds it there (NAME.COM before
// NAME.EXE), is a DOS program: an MZ image without a PE header, or a .COM
// file that is no PE image. False when there is none or it cannot be read.
bool line_starts_dos_program(const char* line);
