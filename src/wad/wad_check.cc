/*
 * Judges a file from its header and then from its directory, entry by entry, stopping at the first
 * thing that decides. The caller's reader fetches the bytes, and one buffer holds first the
 * header, then one piece of the directory after another. A directory without entries is whole once
 * the header passes.
 */
#include "wad/wad_check.h"

namespace {

// A field of the header or of a directory entry: little-endian, 32 bits,
// signed as the engines read it.
long long field(const unsigned char* bytes) {
    unsigned long value = static_cast<unsigned long>(bytes[0]) |
                          static_cast<unsigned long>(bytes[1]) << 8 |
                          static_cast<unsigned long>(bytes[2]) << 16 |
                          static_cast<unsigned long>(bytes[3]) << 24;
    // 0xFFFFFFFF, for one, becomes 4294967295 - 4294967296 = -1, which is refused as a count or a
    // size.
    return value >= 0x80000000UL ? static_cast<long long>(value) - 0x100000000LL
                                 : static_cast<long long>(value);
}

bool is_wad_id(const unsigned char* id) {
    return (id[0] == 'I' || id[0] == 'P') && id[1] == 'W' && id[2] == 'A' && id[3] == 'D';
}

}  // namespace

wad_verdict check_whole_wad(unsigned long long file_size, wad_read_function read, void* file,
                            unsigned char* buffer, unsigned buffer_size) {
    // A buffer smaller than one entry would make entries_per_read zero, and the loop below would
    // never advance.
    if (buffer_size < wad_check_buffer_minimum) return wad_verdict_unreadable;
    if (file_size < wad_header_size) return wad_verdict_not_whole;
    unsigned char* const header = buffer;
    if (!read(file, 0, header, wad_header_size)) return wad_verdict_unreadable;
    const long long count = field(header + 4);
    const long long directory = field(header + 8);
    if (!is_wad_id(header) || count < 0 || directory < 0) return wad_verdict_not_whole;
    const unsigned long long directory_end =
        static_cast<unsigned long long>(directory) +
        static_cast<unsigned long long>(count) * wad_entry_size;
    if (directory_end > file_size) return wad_verdict_not_whole;

    // Takes the header's place, so count and directory must be read out before the first piece
    // arrives.
    unsigned char* const entries = buffer;
    // A buffer of 4096 bytes takes 256 entries: a directory of 1,500 is read in six pieces, the
    // last of 220.
    const unsigned entries_per_read = buffer_size / wad_entry_size;
    for (long long done = 0; done < count;) {
        const long long left = count - done;
        const unsigned now = left < entries_per_read ? static_cast<unsigned>(left)
                                                     : entries_per_read;
        const unsigned long long at = static_cast<unsigned long long>(directory) +
                                      static_cast<unsigned long long>(done) * wad_entry_size;
        if (!read(file, at, entries, now * wad_entry_size)) return wad_verdict_unreadable;
        for (unsigned i = 0; i < now; ++i) {
            const long long offset = field(entries + i * wad_entry_size);
            const long long size = field(entries + i * wad_entry_size + 4);
            if (size < 0) return wad_verdict_not_whole;
            // An empty lump (a marker such as S_START) has no data to lie
            // anywhere.
            if (size == 0) continue;
            // The sign is tested first, since a negative offset would wrap in the unsigned sum: -1
            // with a size of 2 would give 1 and pass.
            if (offset < 0 ||
                static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(size) >
                    file_size)
                return wad_verdict_not_whole;
        }
        done += now;
    }
    return wad_verdict_whole;
}
