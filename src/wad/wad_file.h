// A WAD file on disk, read through the standard library's streams.
#pragma once

#include <string>

#include "wad/wad_read.h"

// Opens the regular file PATH for reading as *INPUT (named by its path).
// Returns false with a sentence in *ERROR when it cannot be opened.
bool open_wad_file(const std::string& path, wad_input* input, std::string* error);
void close_wad_file(wad_input* input);
