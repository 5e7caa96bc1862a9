#include "wad/wad_read.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned header_size = 12;
constexpr unsigned entry_size = 16;
// Lumps less than this far apart are read in one piece with what lies
// between them: one larger read costs less than two small ones.
constexpr unsigned long largest_gap = 64 * 1024;

unsigned long field(const unsigned char* bytes) {
    return static_cast<unsigned long>(bytes[0]) | static_cast<unsigned long>(bytes[1]) << 8 |
           static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
}

std::string entry_name(const unsigned char* bytes) {
    size_t length = 0;
    while (length < 8 && bytes[length] != '\0') ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

std::string lump_name_key(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool read_wad_directory(const wad_input& input, wad_directory* directory, std::string* error) {
    directory->entries.clear();
    switch (check_whole_wad(input.size, input.read, input.file)) {
    case wad_verdict_whole:
        break;
    case wad_verdict_not_whole:
        *error = input.name + " is not a whole WAD file";
        return false;
    case wad_verdict_unreadable:
        *error = "cannot read " + input.name;
        return false;
    }
    unsigned char header[header_size];
    if (!input.read(input.file, 0, header, header_size)) {
        *error = "cannot read " + input.name;
        return false;
    }
    const unsigned long count = field(header + 4);
    std::vector<unsigned char> table(static_cast<size_t>(count) * entry_size);
    if (count > 0 && !input.read(input.file, field(header + 8), table.data(),
                                 static_cast<unsigned>(table.size()))) {
        *error = "cannot read " + input.name;
        return false;
    }
    directory->iwad = header[0] == 'I';
    directory->entries.resize(count);
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned char* at = table.data() + i * entry_size;
        wad_entry& entry = directory->entries[i];
        entry.offset = field(at);
        entry.size = field(at + 4);
        entry.name = entry_name(at + 8);
    }
    return true;
}

bool read_wad_lumps(const wad_input& input, const std::vector<wad_entry>& entries,
                    std::vector<unsigned char>* store, std::vector<size_t>* starts,
                    std::string* error) {
    // The lumps in the order they lie in the file, gathered into runs.
    std::vector<size_t> order;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].size > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return entries[a].offset < entries[b].offset;
    });
    struct run {
        unsigned long begin, end;
        size_t at;  // where it goes in the store
    };
    std::vector<run> runs;
    std::vector<size_t> run_of(entries.size(), 0);
    size_t total = 0;
    for (size_t i : order) {
        const wad_entry& entry = entries[i];
        const unsigned long end = entry.offset + entry.size;
        if (runs.empty() || entry.offset > runs.back().end + largest_gap) {
            runs.push_back({entry.offset, end, 0});
        } else {
            runs.back().end = std::max(runs.back().end, end);
        }
        run_of[i] = runs.size() - 1;
    }
    for (run& r : runs) {
        r.at = total;
        total += r.end - r.begin;
    }
    store->resize(total);
    starts->assign(entries.size(), 0);
    for (const run& r : runs)
        if (!input.read(input.file, r.begin, store->data() + r.at,
                        static_cast<unsigned>(r.end - r.begin))) {
            *error = "cannot read " + input.name;
            return false;
        }
    for (size_t i : order) {
        const run& r = runs[run_of[i]];
        (*starts)[i] = r.at + (entries[i].offset - r.begin);
    }
    return true;
}
