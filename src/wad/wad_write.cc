/*
 * Builds a PWAD in two passes: the first fixes the offsets from the lump sizes alone, the second
 * fills a buffer of the resulting size.
 */
#include "wad/wad_write.h"

#include <cstring>

#include "wad/wad_check.h"

namespace {

constexpr unsigned char padding[3] = {0x00, 0x24, 0x06};

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
size_t padded(size_t size) { return (size + 3) / 4 * 4; }

// Stores the low 32 bits, lowest byte first, so VALUE must be below 2^32.
void put_field(unsigned char* at, size_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

pwad_layout lay_out_pwad(const std::vector<pwad_lump>& lumps) {
    pwad_layout layout;
    layout.offsets.reserve(lumps.size());
    size_t at = wad_header_size;
    // Lumps of 5 and 0 bytes get offsets 12 and 20, and the directory starts at 20 too.
    for (const pwad_lump& lump : lumps) {
        layout.offsets.push_back(at);
        at += padded(lump.size);
    }
    layout.directory = at;
    layout.size = at + lumps.size() * wad_entry_size;
    return layout;
}

// LAYOUT must come from these same LUMPS, since offsets are matched by index.
void write_pwad_into(const std::vector<pwad_lump>& lumps, const pwad_layout& layout,
                     unsigned char* wad) {
    std::memcpy(wad, "PWAD", 4);
    put_field(wad + 4, lumps.size());
    put_field(wad + 8, layout.directory);
    unsigned char* entry = wad + layout.directory;
    for (size_t i = 0; i < lumps.size(); ++i, entry += wad_entry_size) {
        const pwad_lump& lump = lumps[i];
        const size_t at = layout.offsets[i];
        put_field(entry, at);
        put_field(entry + 4, lump.size);
        // Cleared first, so a name shorter than 8 bytes ends in NULs.
        std::memset(entry + 8, 0, 8);
        std::memcpy(entry + 8, lump.name.data(), lump.name.size() < 8 ? lump.name.size() : 8);
        if (lump.size == 0) continue;
        if (lump.data) std::memcpy(wad + at, lump.data, lump.size);
        // At most 3 bytes: a 7-byte lump takes just the first.
        std::memcpy(wad + at + lump.size, padding, padded(lump.size) - lump.size);
    }
}

std::vector<unsigned char> write_pwad(const std::vector<pwad_lump>& lumps) {
    const pwad_layout layout = lay_out_pwad(lumps);
    std::vector<unsigned char> wad(layout.size);
    write_pwad_into(lumps, layout, wad.data());
    return wad;
}
