// The merge, entry by entry as DeuTex's `-sprite -add` makes it:
//   - the add-on's other lumps first, in its order;
//   - the IWAD's sprite start marker (upper case), its sprites in its order,
//     each replaced by the add-on's sprite of the same name, then the
//     add-on's new sprites in the order they first appear, its end marker;
//   - the add-on's flats between its own flat markers (upper case), when it
//     has any.
// In the add-on's sprite section only entries of more than 8 bytes are
// sprites, and in its flat section only those of 4096, 4160 or 8192 bytes
// are flats; the others are lumps, save the markers of the flat section's
// parts (F1_START...), which are left out. Names are upper-cased. Of lumps
// and flats of the same name the last one stays, at its place; of sprites
// the last one's data, at the first one's place. The IWAD's other lumps are
// left out.
//
// Add-ons DeuTex treats in ways this merge does not follow (levels, patches
// and textures, which it identifies and orders by kinds of its own; more
// than one sprite or flat section) are refused with a message rather than
// built differently.

#include "wad/sprite_merge.h"

#include <unordered_map>

#include "wad/wad_file.h"
#include "wad/wad_read.h"
#include "wad/wad_write.h"

namespace {

// Where a lump of the output comes from.
struct source_lump {
    std::string name;
    int wad;  // 0 the IWAD, 1 the add-on
    size_t entry;
};

bool is_one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate) return true;
    return false;
}

bool is_sprite_start(const std::string& key) { return is_one_of(key, {"S_START", "SS_START"}); }
bool is_sprite_end(const std::string& key) { return is_one_of(key, {"S_END", "SS_END"}); }
bool is_flat_start(const std::string& key) { return is_one_of(key, {"F_START", "FF_START"}); }
bool is_flat_end(const std::string& key) { return is_one_of(key, {"F_END", "FF_END"}); }
// The markers of the parts of a flat section, which the merge leaves out.
bool is_flat_part_marker(const std::string& key) {
    return is_one_of(key, {"F1_START", "F2_START", "F3_START", "F1_END", "F2_END", "F3_END"});
}

// What of an add-on this merge does not build as DeuTex would.
bool is_unsupported(const std::string& key) {
    if (is_one_of(key, {"TEXTURE1", "TEXTURE2", "PNAMES", "THINGS", "LINEDEFS", "SIDEDEFS",
                        "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP",
                        "BEHAVIOR"}))
        return true;
    // Level markers: MAPxx and ExMy.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (key.size() == 5 && key.compare(0, 3, "MAP") == 0 && digit(key[3]) && digit(key[4]))
        return true;
    if (key.size() == 4 && key[0] == 'E' && digit(key[1]) && key[2] == 'M' && digit(key[3]))
        return true;
    // Patch sections: P_START, PP_START, P1_START... and their ends.
    if (key.size() >= 5 && key[0] == 'P') {
        const std::string rest = key.substr(key[1] == '_' ? 1 : 2);
        if (rest == "_START" || rest == "_END") return true;
    }
    return false;
}

// A section of the add-on: the indices of its start and end markers.
struct section {
    long start = -1, end = -1;
    bool has(size_t i) const { return start >= 0 && long(i) > start && long(i) < end; }
};

// Finds the add-on's sprite and flat sections; false when their markers
// are not one start followed by one end each, the two sections apart.
bool find_sections(const std::vector<std::string>& keys, section* sprites, section* flats,
                   std::string* problem) {
    int counts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        if (is_sprite_start(key)) ++counts[0], sprites->start = long(i);
        if (is_sprite_end(key)) ++counts[1], sprites->end = long(i);
        if (is_flat_start(key)) ++counts[2], flats->start = long(i);
        if (is_flat_end(key)) ++counts[3], flats->end = long(i);
    }
    if (counts[0] > 1 || counts[1] > 1 || counts[2] > 1 || counts[3] > 1) {
        *problem = "more than one sprite or flat section";
        return false;
    }
    if (counts[0] != counts[1] || sprites->end < sprites->start) {
        *problem = "a sprite section without its start or its end";
        return false;
    }
    if (counts[2] != counts[3] || flats->end < flats->start) {
        *problem = "a flat section without its start or its end";
        return false;
    }
    if (sprites->start >= 0 && flats->start >= 0 &&
        !(sprites->end < flats->start || flats->end < sprites->start)) {
        *problem = "its sprite and flat sections overlapping";
        return false;
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (is_flat_part_marker(keys[i]) && !flats->has(i)) {
            *problem = "a flat marker " + keys[i] + " outside its flat section";
            return false;
        }
    return true;
}

// Appends ITEM to LIST, or, when one of its name is there, replaces it
// (KEEP_PLACE) or removes it and appends (the last one's place).
void add_named(std::vector<source_lump>* list, std::unordered_map<std::string, size_t>* index,
               const source_lump& item, bool keep_place) {
    auto found = index->find(item.name);
    if (found == index->end()) {
        (*index)[item.name] = list->size();
        list->push_back(item);
    } else if (keep_place) {
        (*list)[found->second] = item;
    } else {
        (*list)[found->second].wad = -1;  // dropped below
        found->second = list->size();
        list->push_back(item);
    }
}

void drop_replaced(std::vector<source_lump>* list) {
    std::vector<source_lump> kept;
    kept.reserve(list->size());
    for (const source_lump& item : *list)
        if (item.wad >= 0) kept.push_back(item);
    list->swap(kept);
}

bool read_directory(const std::string& path, wad_input* input, wad_directory* directory,
                    std::string* error) {
    return open_wad_file(path, input, error) && read_wad_directory(*input, directory, error);
}

}  // namespace

bool build_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        std::vector<unsigned char>* built, std::string* error) {
    built->clear();
    wad_input inputs[2];
    wad_directory directories[2];
    struct closer {
        wad_input* inputs;
        ~closer() {
            close_wad_file(&inputs[0]);
            close_wad_file(&inputs[1]);
        }
    } close_inputs{inputs};
    if (!read_directory(iwad_path, &inputs[0], &directories[0], error) ||
        !read_directory(addon_path, &inputs[1], &directories[1], error))
        return false;
    const std::vector<wad_entry>& iwad = directories[0].entries;
    const std::vector<wad_entry>& addon = directories[1].entries;
    if (addon.empty()) {
        *error = addon_path + " holds no lumps";
        return false;
    }

    // The IWAD's sprites: those of more than 8 bytes between its one sprite
    // start marker and its one end marker, in its order, every one kept; an
    // add-on's sprite replaces the first of its name. DeuTex reads no IWAD
    // without PNAMES.
    std::vector<std::string> iwad_keys(iwad.size());
    long iwad_start = -1, iwad_end = -1;
    int iwad_markers = 0;
    bool has_pnames = false;
    for (size_t i = 0; i < iwad.size(); ++i) {
        iwad_keys[i] = lump_name_key(iwad[i].name);
        if (is_sprite_start(iwad_keys[i])) ++iwad_markers, iwad_start = long(i);
        if (is_sprite_end(iwad_keys[i])) ++iwad_markers, iwad_end = long(i);
        has_pnames = has_pnames || iwad_keys[i] == "PNAMES";
    }
    if (!has_pnames) {
        *error = iwad_path + " has no PNAMES: it is no DOOM II IWAD";
        return false;
    }
    if (iwad_start < 0 || iwad_end < iwad_start || iwad_markers != 2) {
        *error = iwad_path + " has no sprite section (one S_START, then one S_END)";
        return false;
    }
    std::vector<source_lump> sprites;
    std::unordered_map<std::string, size_t> sprite_index;
    for (long i = iwad_start + 1; i < iwad_end; ++i) {
        if (iwad[i].size <= 8) continue;
        sprite_index.emplace(iwad_keys[i], sprites.size());
        sprites.push_back({iwad_keys[i], 0, size_t(i)});
    }

    std::vector<std::string> keys(addon.size());
    for (size_t i = 0; i < addon.size(); ++i) {
        keys[i] = lump_name_key(addon[i].name);
        if (is_unsupported(keys[i])) {
            *error = addon_path + " holds " + keys[i] +
                     ": levels, patches and textures are not merged here";
            return false;
        }
    }
    section sprite_section, flat_section;
    std::string problem;
    if (!find_sections(keys, &sprite_section, &flat_section, &problem)) {
        *error = addon_path + " has " + problem;
        return false;
    }

    std::vector<source_lump> lumps, flats;
    std::unordered_map<std::string, size_t> lump_index, flat_index;
    for (size_t i = 0; i < addon.size(); ++i) {
        if (long(i) == sprite_section.start || long(i) == sprite_section.end ||
            long(i) == flat_section.start || long(i) == flat_section.end ||
            (flat_section.has(i) && is_flat_part_marker(keys[i])))
            continue;
        const unsigned long size = addon[i].size;
        const source_lump item{keys[i], 1, i};
        if (flat_section.has(i) && (size == 4096 || size == 4160 || size == 8192))
            add_named(&flats, &flat_index, item, false);
        else if (sprite_section.has(i) && size > 8)
            add_named(&sprites, &sprite_index, item, true);
        else
            add_named(&lumps, &lump_index, item, false);
    }
    drop_replaced(&lumps);
    drop_replaced(&flats);

    // The order of the output, markers included (wad -1: no data).
    std::vector<source_lump> order = lumps;
    order.push_back({iwad_keys[iwad_start], -1, 0});
    order.insert(order.end(), sprites.begin(), sprites.end());
    order.push_back({iwad_keys[iwad_end], -1, 0});
    if (!flats.empty()) {
        order.push_back({keys[flat_section.start], -1, 0});
        order.insert(order.end(), flats.begin(), flats.end());
        order.push_back({keys[flat_section.end], -1, 0});
    }

    // The file is laid out first; then each WAD's lumps are read straight
    // into their places (the IWAD's sprites, laid out alike, in a few large
    // reads), and the header, the directory and the paddings written last.
    std::vector<pwad_lump> out(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        out[k].name = order[k].name;
        if (order[k].wad >= 0) out[k].size = directories[order[k].wad].entries[order[k].entry].size;
    }
    const pwad_layout layout = lay_out_pwad(out);
    // A WAD's offsets are signed 32-bit numbers: a larger file cannot be
    // written.
    if (layout.size > 0x7fffffffUL) {
        *error = "the merge of " + iwad_path + " and " + addon_path +
                 " would be larger than a WAD can be (2 GB)";
        return false;
    }
    built->resize(layout.size);
    std::vector<lump_copy> copies[2];
    for (size_t k = 0; k < order.size(); ++k) {
        const source_lump& item = order[k];
        if (item.wad < 0 || out[k].size == 0) continue;
        const wad_entry& entry = directories[item.wad].entries[item.entry];
        copies[item.wad].push_back({entry.offset, entry.size, built->data() + layout.offsets[k]});
    }
    for (int w = 0; w < 2; ++w)
        if (!read_wad_lumps(inputs[w], copies[w], error)) {
            built->clear();
            return false;
        }
    write_pwad_into(out, layout, built->data());
    return true;
}
