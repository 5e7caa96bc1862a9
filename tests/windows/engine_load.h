// What the stand-in engine writes when it loads a WAD, found on this side
// with the project's WAD library from the same file: a second reader for
// the stand-in's counts.
#pragma once

#include <string>

// The line "loaded NAME: L lumps, S sprites, F flats, data XXXXXXXX" for the
// WAD at PATH, given to the engine as NAME; a sentence on what is wrong
// when it cannot be read as a whole WAD.
std::string engine_load_line(const std::string& name, const std::string& path);
