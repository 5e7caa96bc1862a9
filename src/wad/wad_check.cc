#include "wad/wad_check.h"

#include "common/ascii.h"

namespace {

// A field of the header or of a directory entry: little-endian, 32 bits.
// The engines read it signed: from `negative` on, it is below zero.
unsigned long field(const unsigned char* bytes) {
    return static_cast<unsigned long>(bytes[0]) | static_cast<unsigned long>(bytes[1]) << 8 |
           static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
}
constexpr unsigned long negative = 0x80000000UL;

bool is_wad_id(const unsigned char* id) {
    return (id[0] == 'I' || id[0] == 'P') && id[1] == 'W' && id[2] == 'A' && id[3] == 'D';
}

// The names of a build's section markers, each as its two halves of 4 bytes
// read as field() reads them, NUL-padded to 8 bytes: for each of the sprite
// and the flat section a start and an end, in two spellings; then F_SKY1.
struct name_halves {
    unsigned long first, second;
};
template <unsigned length>
constexpr name_halves halves(const char (&text)[length]) {
    unsigned long half[2] = {0, 0};
    for (unsigned i = 0; i + 1 < length && i < 8; ++i)
        half[i / 4] |= static_cast<unsigned long>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
    return {half[0], half[1]};
}
const name_halves marker_names[9] = {halves("S_START"), halves("SS_START"), halves("S_END"),
                                     halves("SS_END"),  halves("F_START"),  halves("FF_START"),
                                     halves("F_END"),   halves("FF_END"),   halves("F_SKY1")};

// What the sections opened so far ask of one more entry, of SIZE bytes and
// named NAME; false when it breaks the build. OPEN[0] is the sprite section,
// OPEN[1] the flat section.
bool fits_a_build(bool open[2], const unsigned char* name, unsigned long size) {
    // The name as the engines compare it: ASCII upper case, up to its NUL.
    unsigned char key[8];
    unsigned char c = 1;
    for (int i = 0; i < 8; ++i) {
        if (c != 0) c = name[i];
        key[i] = ascii_upper(c);
    }
    const unsigned long first = field(key), second = field(key + 4);
    int m = 0;
    while (m < 9 && (marker_names[m].first != first || marker_names[m].second != second)) ++m;
    if (m < 8) {
        // A start opens its section, an end closes it; one that finds its
        // section already so does not pair up.
        bool& section = open[m / 4];
        const bool is_start = (m & 2) == 0;
        if (section == is_start) return false;
        section = is_start;
        return true;
    }
    if (open[0] && size <= 8) return false;
    return !open[1] || size == 0 || size == 4096 || size == 4160 || size == 8192 || m == 8;
}

}  // namespace

wad_verdict check_wad(unsigned long long file_size, wad_read_function read, void* file,
                      unsigned char* buffer, unsigned buffer_size, bool build) {
    if (buffer_size < wad_check_buffer_minimum) return wad_verdict_unreadable;
    if (file_size < wad_header_size) return wad_verdict_not_whole;
    // In 32 bits, which the DOS build counts in cheaply: a file of more
    // than 4 GiB is judged as one of 4 GiB. No offset or size of an entry
    // reaches past that; only a directory of more than 2^27 entries could
    // tell the two apart.
    const unsigned long size =
        file_size > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : static_cast<unsigned long>(file_size);
    unsigned char* const header = buffer;
    if (!read(file, 0, header, wad_header_size)) return wad_verdict_unreadable;
    const unsigned long count = field(header + 4);
    const unsigned long directory = field(header + 8);
    if (!is_wad_id(header) || count >= negative || directory >= negative)
        return wad_verdict_not_whole;
    if (build && (header[0] != 'P' || count < 1 || count > wad_lump_ceiling))
        return wad_verdict_not_whole;
    if (directory > size || count > (size - directory) / wad_entry_size)
        return wad_verdict_not_whole;

    bool open[2] = {false, false};
    unsigned char* const entries = buffer;
    const unsigned entries_per_read = buffer_size / wad_entry_size;
    for (unsigned long done = 0; done < count;) {
        const unsigned long left = count - done;
        const unsigned now = left < entries_per_read ? static_cast<unsigned>(left)
                                                     : entries_per_read;
        if (!read(file, directory + done * wad_entry_size, entries, now * wad_entry_size))
            return wad_verdict_unreadable;
        for (unsigned i = 0; i < now; ++i) {
            const unsigned char* const entry = entries + i * wad_entry_size;
            const unsigned long offset = field(entry);
            const unsigned long lump_size = field(entry + 4);
            if (lump_size >= negative) return wad_verdict_not_whole;
            if (build && !fits_a_build(open, entry + 8, lump_size)) return wad_verdict_not_whole;
            // An empty lump (a marker such as S_START) has no data to lie
            // anywhere.
            if (lump_size == 0) continue;
            if (offset >= negative || offset > size || lump_size > size - offset)
                return wad_verdict_not_whole;
        }
        done += now;
    }
    if (open[0] || open[1]) return wad_verdict_not_whole;
    return wad_verdict_whole;
}
