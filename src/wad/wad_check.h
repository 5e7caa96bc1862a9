// Whether a file is a whole WAD, and whether it is a whole sprite build: what
// every host asks of BALEM_FX.WAD before it is trusted. Freestanding (no
// library, little memory), so that the DOS build has it too; the file is read
// through the caller's reader.
#pragma once

// Reads SIZE bytes at OFFSET of the file into BUFFER; true when all of them
// were read.
using wad_read_function = bool (*)(void* file, unsigned long long offset,
                                   unsigned char* buffer, unsigned size);

enum wad_verdict {
    wad_verdict_whole,
    wad_verdict_not_whole,  // cut short, or no WAD (or no build) at all
    wad_verdict_unreadable, // a read failed before the file could be judged
};

// A WAD's header (id, lump count, directory offset) and one entry of its
// directory (offset, size, 8-byte name), in bytes.
constexpr unsigned wad_header_size = 12;
constexpr unsigned wad_entry_size = 16;

// A WAD is whole when it has its 12-byte header with the id IWAD or PWAD, a
// lump count that is not negative, a directory that lies inside the file,
// and the data of every directory entry inside the file. FILE_SIZE is the
// file's length in bytes. Reads the header and the directory, never the
// lumps' data: the directory in pieces that fill BUFFER (at least
// wad_check_buffer_minimum bytes; the host chooses, as its memory allows,
// and a directory of 1,500 lumps takes 24,000 bytes).
constexpr unsigned wad_check_buffer_minimum = 16;

// The most lumps a sprite build holds: the most DeuTex, whose entry numbers
// are 16-bit, can count. DOOM II's sprites with an add-on are about 1,500.
constexpr long wad_lump_ceiling = 32767;

// A whole sprite build (what `deusf -sprite -add` makes): a whole WAD that is
// a PWAD of 1 to wad_lump_ceiling lumps whose sprite markers (S_START or
// SS_START, then S_END or SS_END) and flat markers (F_START or FF_START, then
// F_END or FF_END) pair up, each start closed by an end before the next start
// of its kind, and names compared without regard to ASCII case, as the
// engines compare them. Of the lumps' data it knows only the sizes the
// directory gives, and a lump cut short shows there: between sprite markers
// every entry is a picture of more than 8 bytes (its header and a column at
// least), and between flat markers every entry is an empty marker, a flat of
// 4,096, 4,160 or 8,192 bytes, or F_SKY1 (the sky's stand-in, kept among the
// flats whatever its size). Costs what check_whole_wad costs: the count is
// judged before the directory is read.

// The two checks in one routine, so that a host links it once: BUILD asks
// for a whole sprite build.
wad_verdict check_wad(unsigned long long file_size, wad_read_function read, void* file,
                      unsigned char* buffer, unsigned buffer_size, bool build);

inline wad_verdict check_whole_wad(unsigned long long file_size, wad_read_function read,
                                   void* file, unsigned char* buffer, unsigned buffer_size) {
    return check_wad(file_size, read, file, buffer, buffer_size, false);
}

inline wad_verdict check_built_wad(unsigned long long file_size, wad_read_function read,
                                   void* file, unsigned char* buffer, unsigned buffer_size) {
    return check_wad(file_size, read, file, buffer, buffer_size, true);
}
