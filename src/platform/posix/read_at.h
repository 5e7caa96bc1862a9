// Reading a piece of an open file at an offset, for the whole-WAD check
// (wad/wad_check.h): the launcher's host and the adapters read the same way.
#pragma once

// FILE points at the descriptor. Reads all SIZE bytes at OFFSET, going on
// after a signal or a short read; false when the file ends first or a read
// fails (errno says why).
bool read_descriptor_at(void* file, unsigned long long offset, unsigned char* buffer,
                        unsigned size);
