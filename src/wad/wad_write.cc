#include "wad/wad_write.h"

#include <cstring>

namespace {

constexpr size_t header_size = 12;
constexpr size_t entry_size = 16;
constexpr unsigned char padding[3] = {0x00, 0x24, 0x06};

size_t padded(size_t size) { return (size + 3) / 4 * 4; }

void put_field(unsigned char* at, size_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<unsigned char> write_pwad(const std::vector<pwad_lump>& lumps) {
    size_t directory = header_size;
    for (const pwad_lump& lump : lumps) directory += padded(lump.size);
    std::vector<unsigned char> wad(directory + lumps.size() * entry_size);
    unsigned char* out = wad.data();
    std::memcpy(out, "PWAD", 4);
    put_field(out + 4, lumps.size());
    put_field(out + 8, directory);
    size_t at = header_size;
    unsigned char* entry = out + directory;
    for (const pwad_lump& lump : lumps) {
        put_field(entry, at);
        put_field(entry + 4, lump.size);
        std::memcpy(entry + 8, lump.name.data(), lump.name.size() < 8 ? lump.name.size() : 8);
        entry += entry_size;
        if (lump.size == 0) continue;
        std::memcpy(out + at, lump.data, lump.size);
        std::memcpy(out + at + lump.size, padding, padded(lump.size) - lump.size);
        at += padded(lump.size);
    }
    return wad;
}
