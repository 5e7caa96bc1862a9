#include "wad/wad_check.h"

namespace {

// A field of the header or of a directory entry: little-endian, 32 bits,
// signed as the engines read it.
long long field(const unsigned char* bytes) {
    unsigned long value = static_cast<unsigned long>(bytes[0]) |
                          static_cast<unsigned long>(bytes[1]) << 8 |
                          static_cast<unsigned long>(bytes[2]) << 16 |
                          static_cast<unsigned long>(bytes[3]) << 24;
    return value >= 0x80000000UL ? static_cast<long long>(value) - 0x100000000LL
                                 : static_cast<long long>(value);
}

bool is_wad_id(const unsigned char* id) {
    return (id[0] == 'I' || id[0] == 'P') && id[1] == 'W' && id[2] == 'A' && id[3] == 'D';
}

// The names a build's section markers have, NUL-padded to 8 bytes: for each
// of the sprite and the flat section a start and an end, in two spellings.
const char section_markers[8][9] = {"S_START", "SS_START", "S_END", "SS_END",
                                    "F_START", "FF_START", "F_END", "FF_END"};

// Whether the 8-byte name A, in ASCII upper case, is B.
bool same_name(const unsigned char* a, const char* b) {
    for (int i = 0; i < 8; ++i)
        if (a[i] != static_cast<unsigned char>(b[i])) return false;
    return true;
}

// What the sections opened so far ask of one more entry, of SIZE bytes and
// named NAME; false when it breaks the build. OPEN[0] is the sprite section,
// OPEN[1] the flat section.
bool fits_a_build(bool open[2], const unsigned char* name, unsigned long size) {
    // The name as the engines compare it: ASCII upper case, up to its NUL.
    unsigned char key[8];
    unsigned char c = 1;
    for (int i = 0; i < 8; ++i) {
        if (c != 0) c = name[i];
        key[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    }
    for (int m = 0; m < 8; ++m)
        if (same_name(key, section_markers[m])) {
            // A start opens its section, an end closes it; one that finds
            // its section already so does not pair up.
            bool& section = open[m / 4];
            const bool is_start = (m & 2) == 0;
            if (section == is_start) return false;
            section = is_start;
            return true;
        }
    if (open[0] && size <= 8) return false;
    return !open[1] || size == 0 || size == 4096 || size == 4160 || size == 8192 ||
           same_name(key, "F_SKY1\0");
}

}  // namespace

wad_verdict check_wad(unsigned long long file_size, wad_read_function read, void* file,
                      unsigned char* buffer, unsigned buffer_size, bool build) {
    if (buffer_size < wad_check_buffer_minimum) return wad_verdict_unreadable;
    if (file_size < wad_header_size) return wad_verdict_not_whole;
    unsigned char* const header = buffer;
    if (!read(file, 0, header, wad_header_size)) return wad_verdict_unreadable;
    const long long count = field(header + 4);
    const long long directory = field(header + 8);
    if (!is_wad_id(header) || count < 0 || directory < 0) return wad_verdict_not_whole;
    if (build && (header[0] != 'P' || count < 1 || count > wad_lump_ceiling))
        return wad_verdict_not_whole;
    const unsigned long long directory_end =
        static_cast<unsigned long long>(directory) +
        static_cast<unsigned long long>(count) * wad_entry_size;
    if (directory_end > file_size) return wad_verdict_not_whole;

    bool open[2] = {false, false};
    unsigned char* const entries = buffer;
    const unsigned entries_per_read = buffer_size / wad_entry_size;
    for (long long done = 0; done < count;) {
        const long long left = count - done;
        const unsigned now = left < entries_per_read ? static_cast<unsigned>(left)
                                                     : entries_per_read;
        const unsigned long long at = static_cast<unsigned long long>(directory) +
                                      static_cast<unsigned long long>(done) * wad_entry_size;
        if (!read(file, at, entries, now * wad_entry_size)) return wad_verdict_unreadable;
        for (unsigned i = 0; i < now; ++i) {
            const unsigned char* const entry = entries + i * wad_entry_size;
            const long long offset = field(entry);
            const long long size = field(entry + 4);
            if (size < 0) return wad_verdict_not_whole;
            if (build && !fits_a_build(open, entry + 8, static_cast<unsigned long>(size)))
                return wad_verdict_not_whole;
            // An empty lump (a marker such as S_START) has no data to lie
            // anywhere.
            if (size == 0) continue;
            if (offset < 0 ||
                static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(size) >
                    file_size)
                return wad_verdict_not_whole;
        }
        done += now;
    }
    if (open[0] || open[1]) return wad_verdict_not_whole;
    return wad_verdict_whole;
}

