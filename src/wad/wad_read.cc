/*
 * Turns a WAD's bytes into a list of named entries and copies lump data out through the caller's
 * read function. read_wad_directory loads the header and directory into memory, has
 * check_whole_wad judge them through read_cached, and decodes entries only after a whole verdict.
 * read_wad_lump searches those entries and hands the match to read_wad_lumps, which joins
 * neighbouring copies into single reads. Nothing is kept between calls, so each read_wad_lump
 * reads the directory anew.
 */
#include "wad/wad_read.h"

#include <cstring>

#include "common/ascii.h"

namespace {

unsigned long field(const unsigned char* bytes) {
    // Little-endian: 0C 01 00 00 gives 12 + 256 = 268. Each byte is widened before its shift, as a
    // high top byte shifted by 24 would not fit a signed int.
    return static_cast<unsigned long>(bytes[0]) | static_cast<unsigned long>(bytes[1]) << 8 |
           static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
}

std::string entry_name(const unsigned char* bytes) {
    // A name of 8 bytes has no NUL, so the length is tested before the byte is looked at.
    size_t length = 0;
    while (length < 8 && bytes[length] != '\0') ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

std::string lump_name_key(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = ascii_upper(c);
    return key;
}

namespace {

// The header and the directory, read once, in one read each, and given to
// check_whole_wad from memory; other reads go to the WAD itself.
struct cached_wad {
    const wad_input* input;
    unsigned char header[wad_header_size];
    unsigned long long directory_at = 0;
    std::vector<unsigned char> directory;
};

// FILE is the cached_wad here; the input's own handle is used only for the fallback read.
bool read_cached(void* file, unsigned long long offset, unsigned char* buffer, unsigned size) {
    const cached_wad* cached = static_cast<const cached_wad*>(file);
    if (offset + size <= wad_header_size) {
        std::memcpy(buffer, cached->header + offset, size);
        return true;
    }
    // Only a request wholly inside the copy is served from it; one that crosses its edge goes to
    // the WAD.
    if (offset >= cached->directory_at &&
        offset + size <= cached->directory_at + cached->directory.size()) {
        std::memcpy(buffer, cached->directory.data() + (offset - cached->directory_at), size);
        return true;
    }
    return cached->input->read(cached->input->file, offset, buffer, size);
}

}  // namespace

bool read_wad_directory(const wad_input& input, wad_directory* directory, std::string* error) {
    // Cleared first, so that every failure leaves an empty list, not an earlier WAD's.
    directory->entries.clear();
    cached_wad cached;
    cached.input = &input;
    if (input.size >= wad_header_size) {
        if (!input.read(input.file, 0, cached.header, wad_header_size)) {
            *error = "cannot read " + input.name;
            return false;
        }
        // A directory that lies inside the file is read here; any other is
        // left for the check to refuse.
        const unsigned long long count = field(cached.header + 4), at = field(cached.header + 8);
        // With both numbers below 2^31, the sum cannot overflow 64 bits.
        if (count < 0x80000000UL && at < 0x80000000UL && at + count * wad_entry_size <= input.size) {
            cached.directory_at = at;
            cached.directory.resize(static_cast<size_t>(count) * wad_entry_size);
            if (count > 0 && !input.read(input.file, at, cached.directory.data(),
                                         static_cast<unsigned>(cached.directory.size()))) {
                *error = "cannot read " + input.name;
                return false;
            }
        }
    }
    // The check reads the directory from the copy above, through a buffer
    // of its own.
    unsigned char buffer[4096];
    switch (check_whole_wad(input.size, read_cached, &cached, buffer, sizeof buffer)) {
    case wad_verdict_whole:
        break;
    case wad_verdict_not_whole:
        *error = input.name + " is not a whole WAD file";
        return false;
    case wad_verdict_unreadable:
        *error = "cannot read " + input.name;
        return false;
    }
    // The loop takes COUNT entries from the cached directory untested, relying on the whole
    // verdict above.
    const unsigned long count = field(cached.header + 4);
    directory->iwad = cached.header[0] == 'I';
    directory->entries.resize(count);
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned char* at = cached.directory.data() + i * wad_entry_size;
        wad_entry& entry = directory->entries[i];
        entry.offset = field(at);
        entry.size = field(at + 4);
        entry.name = entry_name(at + 8);
    }
    return true;
}

bool read_wad_lumps(const wad_input& input, const std::vector<lump_copy>& copies,
                    std::string* error) {
    for (size_t first = 0; first < copies.size();) {
        // The run of copies from FIRST on that lie alike in the WAD and at
        // their destination.
        size_t last = first;
        while (last + 1 < copies.size()) {
            const lump_copy& a = copies[last];
            const lump_copy& b = copies[last + 1];
            // The order tests also keep the unsigned subtractions below from wrapping. An empty
            // copy forms a run alone, of length 0, and is never read.
            if (a.size == 0 || b.size == 0 || b.to < a.to + a.size || b.offset < a.offset) break;
            const unsigned long apart = static_cast<unsigned long>(b.to - a.to);
            // For 5 bytes at 12 and 4 at 20, with destinations 8 apart, 8 <= 5 + 3 holds and one
            // read of 12 bytes serves both. It overwrites the 3 destination bytes between them.
            if (apart > a.size + 3 || b.offset - a.offset != apart) break;
            ++last;
        }
        const lump_copy& start = copies[first];
        const unsigned long length = copies[last].offset + copies[last].size - start.offset;
        if (length > 0 && !input.read(input.file, start.offset, start.to, length)) {
            *error = "cannot read " + input.name;
            return false;
        }
        first = last + 1;
    }
    return true;
}

bool read_wad_lump(const wad_input& input, const std::string& name, std::string* data,
                   std::string* error) {
    wad_directory directory;
    if (!read_wad_directory(input, &directory, error)) return false;
    const std::string key = lump_name_key(name);
    // Backwards, so the last duplicate wins; testing before the decrement ends the loop at 0, even
    // for an empty directory.
    for (size_t i = directory.entries.size(); i-- > 0;) {
        const wad_entry& entry = directory.entries[i];
        if (lump_name_key(entry.name) != key) continue;
        data->assign(entry.size, '\0');
        // An empty lump succeeds without a read, leaving *DATA empty.
        return entry.size == 0 ||
               read_wad_lumps(input, {{entry.offset, entry.size,
                                       reinterpret_cast<unsigned char*>(&(*data)[0])}},
                              error);
    }
    *error = input.name + " has no " + name + " lump";
    return false;
}
