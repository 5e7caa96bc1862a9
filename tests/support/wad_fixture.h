// WADs made in memory for the tests, and a WAD in memory as the WAD readers
// read it.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// A WAD of TYPE ("IWAD", "PWAD") holding these lumps, in order: the header,
// the lumps' data, then the directory.
inline std::string make_wad(const std::string& type,
                            const std::vector<std::pair<std::string, std::string>>& lumps) {
    auto number = [](size_t value) {
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes += char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    std::string data, directory;
    for (const auto& [name, content] : lumps) {
        directory += number(12 + data.size()) + number(content.size());
        std::string padded = name;
        padded.resize(8, '\0');
        directory += padded;
        data += content;
    }
    return type + number(lumps.size()) + number(12 + data.size()) + data + directory;
}

// A WAD in memory as the readers' callback reads it, counting the reads
// and the bytes read; the read numbered fail_at_read (from 0) fails.
struct memory_wad_file {
    const std::vector<unsigned char>* wad;
    int reads = 0;
    long long bytes_read = 0;
    int fail_at_read = -1;
};

inline bool read_memory_wad(void* file, unsigned long long offset, unsigned char* buffer,
                            unsigned size) {
    auto* f = static_cast<memory_wad_file*>(file);
    if (f->reads++ == f->fail_at_read) return false;
    if (offset + size > f->wad->size()) return false;
    std::memcpy(buffer, f->wad->data() + offset, size);
    f->bytes_read += size;
    return true;
}

}  // namespace harness
