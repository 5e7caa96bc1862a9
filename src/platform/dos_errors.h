// The error numbers the program shows for DOS error codes: those that DOS
// calls give back and that GetLastError gives on Windows. Pure, so it builds
// and is tested on any system, and the Windows and DOS hosts share it.
#pragma once

// The C error number (ENOENT 2, EACCES 13, ...) that the DOS run-time gave
// for this DOS error code; -1 for a code it had no number for.
int error_number_for_dos_code(unsigned code);
