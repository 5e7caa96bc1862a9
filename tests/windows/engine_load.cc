/*
 * Reduces a WAD on disk to one line of text: its lump, sprite and flat counts and a hash of its
 * data. The directory is read first, then all lumps go into one buffer, and the file is closed
 * before anything is counted. When a step fails, the library's error sentence is returned in place
 * of the line.
 */
#include "engine_load.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "wad/wad_file.h"
#include "wad/wad_read.h"

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string engine_load_line(const std::string& name, const std::string& path) {
    wad_input input;
    wad_directory directory;
    std::string error;
    if (!open_wad_file(path, &input, &error)) return error;
    if (!read_wad_directory(input, &directory, &error)) {
        close_wad_file(&input);
        return error;
    }
    // Every lump's data, one after another.
    unsigned long long total = 0;
    for (const wad_entry& entry : directory.entries) total += entry.size;
    // Sized once, before any pointer into it is taken. Lumps that share data are each counted in
    // full.
    std::vector<unsigned char> data(total);
    std::vector<lump_copy> copies;
    unsigned long long at = 0;
    for (const wad_entry& entry : directory.entries) {
        // Empty lumps are skipped, as they would split reads that can be joined.
        if (entry.size > 0) copies.push_back({entry.offset, entry.size, data.data() + at});
        at += entry.size;
    }
    const bool read = read_wad_lumps(input, copies, &error);
    close_wad_file(&input);
    if (!read) return error;

    std::uint32_t hash = 2166136261u;  // FNV-1a
    // The hash depends on byte order, so the data must lie in directory order.
    for (unsigned char byte : data) hash = (hash ^ byte) * 16777619u;
    unsigned long sprites = 0, flats = 0;
    bool in_sprites = false, in_flats = false;
    for (const wad_entry& entry : directory.entries) {
        const std::string key = lump_name_key(entry.name);
        const bool marker = ends_with(key, "_START") || ends_with(key, "_END");
        if (key == "S_START" || key == "SS_START") in_sprites = true;
        if (key == "S_END" || key == "SS_END") in_sprites = false;
        if (key == "F_START" || key == "FF_START") in_flats = true;
        if (key == "F_END" || key == "FF_END") in_flats = false;
        // A lump inside both ranges counts as a sprite only.
        if (!marker && in_sprites)
            ++sprites;
        else if (!marker && in_flats)
            ++flats;
    }
    char line[512];
    std::snprintf(line, sizeof line, "loaded %s: %zu lumps, %lu sprites, %lu flats, data %08lx",
                  name.c_str(), directory.entries.size(), sprites, flats,
                  static_cast<unsigned long>(hash));
    return line;
}
