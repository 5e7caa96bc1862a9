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

// The PWAD holding LUMPS in this order: the 12-byte header, then each lump's
// data from offset 12 on, each padded to a multiple of 4 bytes, then the
// directory. An empty lump (a marker) has the offset where the next data
// would go. The padding is DeuTex's: the bytes 00 24 06, as many as needed.
std::vector<unsigned char> write_pwad(const std::vector<pwad_lump>& lumps);
