// Reading a WAD: its header and directory, and the data of chosen lumps.
// The bytes come through a reader, so that a file and a buffer in memory
// are read alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "wad/wad_check.h"

// A WAD to read: SIZE bytes that READ gives from FILE. NAME says which WAD
// it is in messages (a path, say).
struct wad_input {
    wad_read_function read = nullptr;
    void* file = nullptr;
    unsigned long long size = 0;
    std::string name;
};

struct wad_entry {
    std::string name;  // as stored: up to the first NUL, at most 8 bytes
    unsigned long offset = 0;
    unsigned long size = 0;
};

struct wad_directory {
    bool iwad = false;  // IWAD rather than PWAD
    std::vector<wad_entry> entries;
};

// Reads the directory of INPUT once check_whole_wad has found it whole.
// Returns false with a sentence naming the WAD in *ERROR otherwise.
bool read_wad_directory(const wad_input& input, wad_directory* directory, std::string* error);

// One lump's data to read: SIZE bytes at OFFSET of the WAD, to TO.
struct lump_copy {
    unsigned long offset = 0;
    unsigned long size = 0;
    unsigned char* to = nullptr;
};

// Reads every one of COPIES from INPUT. Lumps that follow one another in
// the WAD as they do at their destination, with less than 4 bytes between
// them (a padding), are read together in one read, the bytes between them
// included.
bool read_wad_lumps(const wad_input& input, const std::vector<lump_copy>& copies,
                    std::string* error);

// A name as the engines compare it: upper case (ASCII).
std::string lump_name_key(const std::string& name);

// Reads into *DATA the lump NAME of INPUT as the engines find it: the last
// entry of that name, names compared by lump_name_key, once
// read_wad_directory has found the WAD whole. Returns false with a sentence
// naming the WAD in *ERROR when it is not whole, cannot be read or has no
// lump of that name.
bool read_wad_lump(const wad_input& input, const std::string& name, std::string* data,
                   std::string* error);
