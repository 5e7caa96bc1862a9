// WADs made in memory, for tests that hand them to the adapters.
#pragma once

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

}  // namespace harness
