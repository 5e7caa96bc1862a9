// Writing a PWAD, laid out as DeuTex lays out the WADs it makes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct pwad_lump {
    std::string name;  // at most 8 bytes, stored NUL-padded
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// Where the data of each lump goes, and how long the file is. The layout:
// the 12-byte header, then each lump's data from offset 12 on, each padded
// to a multiple of 4 bytes, then the directory. An empty lump (a marker) has
// the offset where the next data would go.
struct pwad_layout {
    std::vector<size_t> offsets;
    size_t directory = 0;
    size_t size = 0;
};
pwad_layout lay_out_pwad(const std::vector<pwad_lump>& lumps);

// Writes the PWAD holding LUMPS, laid out as LAYOUT, into WAD (LAYOUT.size
// bytes): the header, the directory, every lump's padding (DeuTex's: the
// bytes 00 24 06, as many as needed), and the data of the lumps that have a
// data pointer. Those without one may have their data put in place before:
// only their padding is written.
void write_pwad_into(const std::vector<pwad_lump>& lumps, const pwad_layout& layout,
                     unsigned char* wad);

// The PWAD holding LUMPS in this order.
std::vector<unsigned char> write_pwad(const std::vector<pwad_lump>& lumps);
