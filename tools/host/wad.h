// Reading one lump out of a WAD file, as the engines find it.
#pragma once

#include <string>

// Reads the lump NAME (at most 8 characters, matched without regard to ASCII
// case; the last one of that name, as the engines take it) from the WAD file
// PATH into *data. Returns false when PATH is no readable WAD or has no such
// lump.
bool read_wad_lump(const std::string& path, const char* name, std::string* data);
