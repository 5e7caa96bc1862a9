// Whether a file is a whole WAD: what every host asks of BALEM_FX.WAD
// before it is trusted. Freestanding (no library, little memory), so that
// the DOS build has it too; the file is read through the caller's reader.
#pragma once

// Reads SIZE bytes at OFFSET of the file into BUFFER; true when all of them
// were read.
using wad_read_function = bool (*)(void* file, unsigned long long offset,
                                   unsigned char* buffer, unsigned size);

enum wad_verdict {
    wad_verdict_whole,
    wad_verdict_not_whole,  // cut short, or no WAD at all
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
wad_verdict check_whole_wad(unsigned long long file_size, wad_read_function read, void* file,
                            unsigned char* buffer, unsigned buffer_size);
