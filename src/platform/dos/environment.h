// The program's environment, as DOS gave it: the block whose segment stands
// at offset 2Ch of the program segment prefix.
#pragma once

// Copies the value of the variable into value, cut to size - 1 characters,
// and returns true; false when the variable is not set.
bool environment_value(const char* name, char* value, int size);
