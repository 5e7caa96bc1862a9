// The merge, as DeuTex's `-sprite -add` makes it, in its two steps.
//
// Identification: every entry of each WAD gets a kind, by DeuTex's rules and
// in its order, each rule taking only entries no earlier one took. Names are
// compared as DeuTex keeps them: up to their NUL, in ASCII upper case, each
// byte 0x01-0x1F or 0x7F-0xFF as `*`; a marker is the first entry of its
// name. For the add-on: the sprites (between the first S_START or SS_START
// and the first S_END or SS_END, those of more than 8 bytes; with no start,
// the pictures of 8 bytes or more before the end), the flats (between F_START
// or FF_START and F_END or FF_END, those of 4096, 4160 or 8192 bytes; with no
// start, those before the end; F_SKY1 wherever it is, once there is an end;
// the parts' markers F1_START... dropped), the levels (ExMy or MAPxy and the
// level's lumps after it), music (by its header), PC sounds, the patches
// (between P_START and P_END, and pictures named in PNAMES), graphics (by
// name, or pictures), sounds, and everything else as lumps. For the IWAD
// only its sprites count.
//
// The merge: the add-on's lumps and levels first, in its order (of lumps of
// the same name the last one, at its place; a level of a name already there
// in that one's place); the IWAD's sprite start marker, its sprites, each
// replaced by the add-on's of the same name, then the add-on's new sprites
// (a sprite of a new angle drops or renames the IWAD's that it makes
// obsolete; with no sprites at all, the add-on's graphics named as an IWAD
// sprite replace it); the add-on's patches between its patch markers; its
// flats between its flat markers; in both sections, where the add-on has
// the start, the end and the parts' ends, its parts' markers written anew,
// F1_START (P1_START) after the start and the rest after the items. The
// IWAD's other lumps are left out. The file is laid out as DeuTex lays out the WADs
// it writes (wad/wad_write.h).
//
// Where DeuTex stops without building (a Strife script, a snea picture, a
// TX_START section, a level at the very end, a PNAMES it cannot read) the
// merge is refused; so is what it would build that is no whole sprite build
// (check_built_wad), such as an add-on's S_START left without S_END, which
// DeuTex copies as a lump before the IWAD's sprite section.

#include "wad/sprite_merge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "wad/wad_check.h"
#include "wad/wad_file.h"
#include "wad/wad_read.h"
#include "wad/wad_write.h"

namespace {

// A name as DeuTex keeps it: 8 bytes, NUL-padded.
struct name8 {
    char c[8];
    bool operator==(const name8& other) const { return std::memcmp(c, other.c, 8) == 0; }
    bool starts_with(const char* prefix) const {
        return std::strncmp(c, prefix, std::strlen(prefix)) == 0;
    }
    std::string text() const { return std::string(c, strnlen(c, 8)); }
};

name8 normalised(const std::string& raw) {
    name8 name;
    std::memset(name.c, 0, 8);
    for (size_t i = 0; i < raw.size() && i < 8; ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0) break;
        if (c < 0x20 || c > 0x7E)
            c = '*';
        else
            c = ascii_upper(c);
        name.c[i] = static_cast<char>(c);
    }
    return name;
}

name8 named(const char* text) { return normalised(text); }

struct entry {
    name8 name;
    unsigned long offset;
    unsigned long size;
};

struct wad {
    wad_input input;
    std::vector<entry> dir;
    std::string path;
    std::vector<unsigned char> bytes;  // the whole file, when it is read so

    // The first entry of that name, or -1.
    long find(const char* text) const {
        const name8 name = named(text);
        for (size_t i = 0; i < dir.size(); ++i)
            if (dir[i].name == name) return long(i);
        return -1;
    }
};

// The kinds DeuTex tells entries apart by. Those it cannot sort into the
// new directory end it.
enum kind {
    unknown,  // not identified yet
    label,    // a marker, dropped
    lump,
    data,  // a small lump (DeuTex tells them apart, and sorts them alike)
    graphic,
    sprite,
    patch,
    flat,
    music,
    sound,
    texture,
    pnames,
    level,
    snea,
    script,
    tx_graphic,
};

struct identity {
    kind what = unknown;
    int level = 0;  // which level, for the lumps of one
    bool operator==(const identity& other) const {
        return what == other.what && level == other.level;
    }
};

// Why identification or the merge stopped, as DeuTex would have.
struct stopped {
    std::string why;
};

// Reads the first SIZE bytes of lump N of W (at most its size) into BYTES.
void read_start(const wad& w, size_t n, unsigned long size, std::vector<unsigned char>* bytes) {
    size = std::min(size, w.dir[n].size);
    bytes->resize(size);
    if (size > 0 &&
        !w.input.read(w.input.file, w.dir[n].offset, bytes->data(), static_cast<unsigned>(size)))
        throw stopped{"cannot read " + w.path};
}

int short_at(const unsigned char* b) { return static_cast<short>(b[0] | b[1] << 8); }
long long long_at(const unsigned char* b) {
    return static_cast<int>(static_cast<unsigned>(b[0]) | static_cast<unsigned>(b[1]) << 8 |
                            static_cast<unsigned>(b[2]) << 16 | static_cast<unsigned>(b[3]) << 24);
}

// How much lump N looks like a picture: 0, 50 (its columns out of order) or
// 100, as DeuTex judges it from the header and the column offsets.
int picture_likeness(const wad& w, size_t n) {
    const unsigned long size = w.dir[n].size;
    std::vector<unsigned char> b;
    if (size < 8) return 0;
    read_start(w, n, 8, &b);
    const int width = short_at(&b[0]), height = short_at(&b[2]);
    if (width < 1 || height < 1) return 0;
    const unsigned long data_at = 8 + 4UL * static_cast<unsigned long>(width);
    if (data_at > size - 1) return 0;
    read_start(w, n, data_at, &b);
    bool in_order = true;
    long long previous = 0;
    for (int x = 0; x < width; ++x) {
        const long long at = long_at(&b[8 + 4 * x]);
        if (at < static_cast<long long>(data_at) || at >= static_cast<long long>(size)) return 0;
        if (x > 0 && at - previous < 1) in_order = false;
        previous = at;
    }
    return in_order ? 100 : 50;
}

// Whether lump N is a snea (a Doom alpha bitmap: a quarter width and a
// height in its first two bytes, signed, and 4 x width x height bytes).
bool is_snea(const wad& w, size_t n) {
    const unsigned long size = w.dir[n].size;
    if (size < 2) return false;
    std::vector<unsigned char> b;
    read_start(w, n, 2, &b);
    const long width = static_cast<signed char>(b[0]), height = static_cast<signed char>(b[1]);
    return static_cast<long>(size) - 2 == 4L * width * height;
}

// Whether lump N begins with these 4 bytes.
bool begins_with(const wad& w, size_t n, const char* four) {
    if (w.dir[n].size < 4) return false;
    std::vector<unsigned char> b;
    read_start(w, n, 4, &b);
    return std::memcmp(b.data(), four, 4) == 0;
}

// The first two bytes of lump N as a 16-bit number (0 when it has fewer).
int first_short(const wad& w, size_t n) {
    std::vector<unsigned char> b;
    read_start(w, n, 2, &b);
    return b.size() < 2 ? 0 : short_at(b.data());
}

class identification {
  public:
    // Of the IWAD only what decides its sprites, and where DeuTex stops, is
    // looked at: its music only in a Strife IWAD, where it keeps a script
    // from being one.
    identification(const wad& w, bool is_addon, const std::vector<name8>* patch_names)
        : w_(w), ids_(w.dir.size()) {
        const bool strife = w.find("ENDSTRF") >= 0;
        tx_sections();
        sprites(is_addon);
        flats();
        levels();
        if (is_addon || strife) musics();
        if (is_addon) pc_sounds();
        patches(is_addon, patch_names);
        graphics();
        if (strife) scripts();
        if (is_addon) {
            sounds();
            more_graphics();
        }
        for (size_t n = 0; n < ids_.size(); ++n)
            if (ids_[n].what == unknown)
                ids_[n].what = w.dir[n].size > (is_addon ? 16UL : 5UL) ? lump : data;
    }
    const std::vector<identity>& ids() const { return ids_; }

  private:
    void set(long n, kind what) { ids_[size_t(n)].what = what; }
    bool unset(size_t n) const { return ids_[n].what == unknown; }
    // The first entry of that name, when no rule took it yet.
    void set_named(const char* text, kind what) {
        const long n = w_.find(text);
        if (n >= 0 && unset(size_t(n))) set(n, what);
    }
    long find_either(const char* first, const char* second) const {
        const long n = w_.find(first);
        return n >= 0 ? n : w_.find(second);
    }
    const entry& at(size_t n) const { return w_.dir[n]; }

    void tx_sections() {
        const long start = w_.find("TX_START"), end = w_.find("TX_END");
        if (start < 0 || end < 0 || end < start) return;
        set(start, label);
        set(end, label);
        for (long n = end - 1; n > start; --n) set(n, tx_graphic);
    }

    void sprites(bool check) {
        const long end = find_either("S_END", "SS_END");
        if (end < 0) return;
        set(end, label);
        const long start = find_either("S_START", "SS_START");
        if (start < 0) {
            for (long n = end - 1; n >= 0; --n) {
                if (!unset(size_t(n)) || at(size_t(n)).size < 8) break;
                if (check && picture_likeness(w_, size_t(n)) == 0) break;
                set(n, sprite);
            }
            return;
        }
        set(start, label);
        for (long n = end - 1; n > start; --n)
            if (at(size_t(n)).size > 8) set(n, sprite);
    }

    static bool flat_size(unsigned long size) {
        return size == 0x1000 || size == 0x2000 || size == 0x1040;
    }

    void flats() {
        const long end = find_either("F_END", "FF_END");
        if (end < 0) return;
        set(end, label);
        for (const char* part : {"F1_START", "F1_END", "F2_START", "F2_END", "F3_START", "F3_END"})
            set_named(part, label);
        // F_SKY1 is no flat, but the engines look for it among them.
        set_named("F_SKY1", flat);
        const long start = find_either("F_START", "FF_START");
        if (start < 0) {
            for (long n = end - 1; n > 0; --n) {
                const kind k = ids_[size_t(n)].what;
                if (k != unknown && k != label && k != flat) break;
                if (flat_size(at(size_t(n)).size)) set(n, flat);
            }
            return;
        }
        set(start, label);
        for (long n = end - 1; n > start; --n)
            if (flat_size(at(size_t(n)).size)) set(n, flat);
    }

    // ExMy (x and y from 1 to 9), ExMyz, MAPxy: the level's number, or -1.
    static int level_number(const name8& name) {
        const char* b = name.c;
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (b[0] == 'E' && b[1] >= '1' && b[1] <= '9' && b[2] == 'M' && b[3] >= '1' &&
            b[3] <= '9') {
            if (b[4] == '\0') return ((b[1] & 0x0f) << 4) + (b[3] & 0x0f);
            if (digit(b[4]) && b[5] == '\0') {
                const int r = 100 * (b[1] - '0') + 10 * (b[3] - '0') + b[4] - '0';
                return r >= 0x100 ? -1 : r;
            }
        }
        if (b[0] == 'M' && b[1] == 'A' && b[2] == 'P' && digit(b[3]) && digit(b[4]))
            return (b[3] & 0xF) * 10 + (b[4] & 0xF);
        return -1;
    }

    // A level's lumps: their number in the table (from 1) and the level
    // format they belong to ('n' Doom and its kin, 'a' the Doom alpha, '?'
    // either); 0 for a name that is none.
    static int level_part(const name8& name, char* format) {
        static const struct {
            const char* name;
            char format;
        } parts[] = {{"BEHAVIOR", 'n'}, {"BLOCKMAP", 'n'}, {"FLATNAME", 'a'}, {"LINEDEFS", 'n'},
                     {"LINES", 'a'},    {"NODES", 'n'},    {"POINTS", 'a'},   {"REJECT", 'n'},
                     {"SECTORS", '?'},  {"SEGS", 'n'},     {"SIDEDEFS", 'n'}, {"SSECTORS", 'n'},
                     {"THINGS", '?'},   {"VERTEXES", 'n'}};
        for (size_t p = 0; p < sizeof parts / sizeof *parts; ++p)
            if (name == named(parts[p].name)) {
                *format = parts[p].format;
                return int(p) + 1;
            }
        // DeuTex reads a format for a name that is no part too; it is none
        // of the three, so that the next part with a format of its own
        // ends the level.
        *format = '!';
        return 0;
    }

    void levels() {
        bool in_level = false;
        bool present[16] = {};
        char format = '?';
        size_t first = 0;
        identity current;
        for (size_t n = 0; n < ids_.size(); ++n) {
            if (!in_level) {
                if (!unset(n)) continue;
                const int number = level_number(at(n).name);
                if (number < 0) continue;
                current.what = level;
                current.level = (at(n).name.c[0] == 'M' ? 0x200 : 0x100) | number;
                first = n;
                std::fill(std::begin(present), std::end(present), false);
                format = '?';
                in_level = true;
                continue;
            }
            char part_format;
            const int part = level_part(at(n).name, &part_format);
            present[part] = true;
            // DeuTex marks a name that is no part in the slot before its
            // table of parts, where it keeps the level's first entry: the
            // level then starts at the directory's second entry.
            if (part == 0) first = 1;
            if (part_format != '?') format = part_format;
            bool ends = true;
            if (n + 1 < ids_.size() && unset(n + 1)) {
                char next_format;
                const int next = level_part(at(n + 1).name, &next_format);
                ends = level_number(at(n + 1).name) >= 0 || next == 0 ||
                       (next_format != '?' && format != '?' && next_format != format) ||
                       present[next];
            }
            if (ends) {
                in_level = false;
                for (size_t i = first; i <= n; ++i) ids_[i] = current;
            }
        }
        if (in_level)
            throw stopped{w_.path +
                          " ends in a level's marker, where DeuTex stops (\"Reached EOD "
                          "while in level\")"};
    }

    void musics() {
        for (size_t n = 0; n < ids_.size(); ++n)
            if (unset(n) && (begins_with(w_, n, "MUS\x1a") || begins_with(w_, n, "MThd")))
                ids_[n].what = music;
    }

    void pc_sounds() {
        for (size_t n = 0; n < ids_.size(); ++n)
            if (unset(n) && at(n).size > 4 && at(n).name.starts_with("DP") &&
                first_short(w_, n) == 0)
                ids_[n].what = sound;
    }

    void patches(bool check, const std::vector<name8>* iwad_names) {
        set_named("TEXTURE1", texture);
        set_named("TEXTURE2", texture);
        set_named("PNAMES", pnames);
        const long end = find_either("P_END", "PP_END");
        if (end >= 0) {
            set(end, label);
            for (const char* part :
                 {"P1_START", "P2_START", "P3_START", "P1_END", "P2_END", "P3_END"})
                set_named(part, label);
            const long start = find_either("P_START", "PP_START");
            if (start >= 0) {
                set(start, label);
                for (long n = end - 1; n > start; --n)
                    if (at(size_t(n)).size > 8) set(n, patch);
            }
        }
        if (!check) return;
        // Pictures named in the add-on's PNAMES, or in the IWAD's when it
        // has none, are patches too.
        std::vector<name8> own;
        const std::vector<name8>* names = iwad_names;
        const long own_at = w_.find("PNAMES");
        if (own_at >= 0) {
            std::vector<unsigned char> b;
            read_start(w_, size_t(own_at), at(size_t(own_at)).size, &b);
            own = read_patch_names(b, w_.path);
            names = &own;
        }
        for (size_t n = 0; n < ids_.size(); ++n)
            if (unset(n) && at(n).size > 8 &&
                std::find(names->begin(), names->end(), at(n).name) != names->end() &&
                picture_likeness(w_, n) != 0)
                ids_[n].what = patch;
    }

    void graphics() {
        for (const char* font : {"FONTA_S", "FONTA_E", "FONTB_S", "FONTB_E"}) set_named(font, lump);
        for (size_t n = 0; n < ids_.size(); ++n)
            if (unset(n) && at(n).size > 8 &&
                (at(n).name.starts_with("FONT") || at(n).name.starts_with("M_")))
                ids_[n].what = graphic;
    }

    void scripts() {
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        for (size_t n = 0; n < ids_.size(); ++n)
            if (unset(n) && std::memcmp(at(n).name.c, "SCRIPT", 6) == 0 && digit(at(n).name.c[6]) &&
                digit(at(n).name.c[7]))
                ids_[n].what = script;
    }

    void sounds() {
        for (size_t n = 0; n < ids_.size(); ++n) {
            if (!unset(n) || at(n).size <= 8) continue;
            if (at(n).name.starts_with("DS")) {
                ids_[n].what = sound;
                continue;
            }
            std::vector<unsigned char> b;
            read_start(w_, n, 4, &b);
            if (short_at(&b[0]) == 3 && short_at(&b[2]) == 0x2B11) ids_[n].what = sound;
        }
    }

    void more_graphics() {
        for (size_t n = 0; n < ids_.size(); ++n) {
            if (!unset(n) || at(n).size <= 8) continue;
            if (at(n).name.starts_with("WI") || at(n).name.starts_with("ST")) {
                ids_[n].what = graphic;
                continue;
            }
            const int picture = picture_likeness(w_, n);
            const int as_snea = is_snea(w_, n) ? 100 : 0;
            if (picture > 0 && picture > as_snea)
                ids_[n].what = graphic;
            else if (as_snea > 0 && as_snea > picture)
                ids_[n].what = snea;
            else
                ids_[n].what = lump;
        }
    }

  public:
    // The names a PNAMES lump holds: a count, then as many 8-byte names.
    static std::vector<name8> read_patch_names(const std::vector<unsigned char>& b,
                                               const std::string& path) {
        std::vector<name8> names;
        if (b.size() <= 4) return names;
        const long long count = long_at(b.data());
        if (count > 0x7FFF)
            throw stopped{path +
                          " has a PNAMES of more patches than DeuTex reads (\"Too many patches\")"};
        if (static_cast<long long>(b.size()) < 4 + 8 * count)
            throw stopped{path +
                          " has a PNAMES shorter than its count (\"PNAMES has wrong size\")"};
        for (long long i = 0; i < count; ++i)
            names.push_back(
                normalised(std::string(reinterpret_cast<const char*>(&b[size_t(4 + 8 * i)]), 8)));
        return names;
    }

  private:
    const wad& w_;
    std::vector<identity> ids_;
};

// An entry of the new directory: its name and where its data is.
struct placed {
    name8 name;
    int from;  // 0 the IWAD, 1 the add-on, -1 none (a marker)
    unsigned long offset, size;
};

placed from(const wad& w, int which, size_t n) {
    return {w.dir[n].name, which, w.dir[n].offset, w.dir[n].size};
}

placed marker(const char* text) { return {named(text), -1, 0, 0}; }

using list = std::vector<placed>;

// Of an entry of the same name: this one in its place (false when there is
// none).
bool replace(list* l, const placed& item) {
    for (placed& p : *l)
        if (p.name == item.name) {
            p = item;
            return true;
        }
    return false;
}

// Of entries of the same name: none left, this one at the end. As DeuTex
// does it, the entry after one it takes out is not looked at.
void move(list* l, const placed& item) {
    for (size_t i = 0; i < l->size(); ++i)
        if ((*l)[i].name == item.name) l->erase(l->begin() + long(i));
    l->push_back(item);
}

// A level of COUNT entries: in the place of the entry of its marker's name,
// over what follows it, or at the end.
void add_level(list* l, const placed* entries, size_t count) {
    size_t at = 0;
    while (at < l->size() && !((*l)[at].name == entries[0].name)) ++at;
    if (at + count > l->size()) l->resize(at + count);
    std::copy(entries, entries + count, l->begin() + long(at));
}

// Whether a sprite's frame and angle PV (2 bytes) is one that a new sprite of
// FRAME and ANGLE makes obsolete: the same, an angle 0 once there are eight
// angles, or one of eight once there is an angle 0.
bool obsolete(const char* pv, char frame, char angle, bool all_angles) {
    if (pv[0] != frame) return false;
    if (pv[1] == angle) return true;
    if (pv[1] == '0') return all_angles;
    if (pv[1] >= '1' && pv[1] <= '8') return !all_angles;
    return false;
}

// Drops or renames the sprites of the root of NAME made obsolete by its
// FRAME and ANGLE; true when there was one.
bool drop_obsolete(list* sprites, const name8& name, char frame, char angle) {
    bool all_angles;
    if (angle == '0')
        all_angles = false;
    else if (angle >= '1' && angle <= '8')
        all_angles = true;
    else
        return false;
    bool found = false;
    for (long l = long(sprites->size()) - 1; l >= 0; --l) {
        char* s = (*sprites)[size_t(l)].name.c;
        if (std::strncmp(s, name.c, 4) != 0) continue;
        if (obsolete(s + 6, frame, angle, all_angles)) {
            s[6] = s[7] = '\0';
            found = true;
        }
        if (obsolete(s + 4, frame, angle, all_angles)) {
            s[4] = s[6];
            s[5] = s[7];
            s[6] = s[7] = '\0';
            found = true;
        }
        if (s[4] == '\0') {
            sprites->erase(sprites->begin() + l);
            found = true;
        }
    }
    return found;
}

void add_sprite(list* sprites, const placed& item) {
    if (replace(sprites, item)) return;
    if (item.name.c[4] != '\0') {
        drop_obsolete(sprites, item.name, item.name.c[4], item.name.c[5]);
        if (item.name.c[6] != '\0')
            drop_obsolete(sprites, item.name, item.name.c[6], item.name.c[7]);
    }
    sprites->push_back(item);
}

// What DeuTex cannot sort into a new directory, and stops at.
const char* unsortable(kind k) {
    switch (k) {
    case snea:
        return "a snea picture";
    case script:
        return "a Strife script";
    case tx_graphic:
        return "a TX_START section";
    default:
        return nullptr;
    }
}

void refuse_unsortable(const wad& w, const std::vector<identity>& ids) {
    for (size_t n = 0; n < ids.size(); ++n)
        if (const char* what = unsortable(ids[n].what))
            throw stopped{w.path + " holds " + what + " (" + w.dir[n].name.text() +
                          "), where DeuTex stops (\"LisUkn\")"};
}

// The new directory, in order.
list merge(const wad& iwad, const std::vector<identity>& iwad_ids, const wad& addon,
           const std::vector<identity>& ids) {
    list lumps, sprites, patches, flats;
    for (size_t i = 0; i < iwad.dir.size(); ++i)
        if (iwad_ids[i].what == sprite) sprites.push_back(from(iwad, 0, i));

    const bool no_sprites =
        std::none_of(ids.begin(), ids.end(), [](const identity& i) { return i.what == sprite; });
    for (size_t p = 0; p < addon.dir.size(); ++p) {
        const placed item = from(addon, 1, p);
        switch (ids[p].what) {
        case level: {
            // The level's lumps: those after it of the same level, up to
            // 10 of them.
            size_t count = 1;
            while (count < 11 && p + count < ids.size() && ids[p + count] == ids[p]) ++count;
            list entries;
            for (size_t i = 0; i < count; ++i) entries.push_back(from(addon, 1, p + i));
            add_level(&lumps, entries.data(), count);
            p += count - 1;
            break;
        }
        case patch:
            move(&patches, item);
            break;
        case graphic:
            if (!(no_sprites && replace(&sprites, item))) move(&lumps, item);
            break;
        case sprite:
            add_sprite(&sprites, item);
            break;
        case flat:
            move(&flats, item);
            break;
        case label:
        case unknown:
            break;
        default:
            move(&lumps, item);
            break;
        }
    }

    list out = lumps;
    if (!sprites.empty()) {
        out.push_back(marker(iwad.find("S_START") >= 0 ? "S_START" : "SS_START"));
        out.insert(out.end(), sprites.begin(), sprites.end());
        out.push_back(marker(iwad.find("S_END") >= 0 ? "S_END" : "SS_END"));
    }
    // The section markers of the patches and the flats are the add-on's:
    // P_START and P_END where it has them, else PP_START and PP_END; the
    // parts' markers after them when it has both a start and the parts'
    // ends.
    auto section = [&](const list& items, const std::string& letter) {
        if (items.empty()) return;
        auto has = [&](const std::string& what) {
            return addon.find((letter + what).c_str()) >= 0;
        };
        auto add = [&](const std::string& what) { out.push_back(marker(what.c_str())); };
        const bool has_start = has("_START"), has_end = has("_END");
        int parts = 0;
        if (has_start && has_end)
            parts = has("3_END") ? 3 : has("2_END") ? 2 : has("1_END") ? 1 : 0;
        add((has_start ? letter : letter + letter) + "_START");
        if (parts >= 1) add(letter + "1_START");
        out.insert(out.end(), items.begin(), items.end());
        for (int part = 1; part <= parts; ++part) {
            if (part > 1) add(letter + std::to_string(part) + "_START");
            add(letter + std::to_string(part) + "_END");
        }
        add((has_end ? letter : letter + letter) + "_END");
    };
    section(patches, "P");
    section(flats, "F");
    return out;
}

bool read_memory(void* file, unsigned long long offset, unsigned char* buffer, unsigned size) {
    const auto* bytes = static_cast<const std::vector<unsigned char>*>(file);
    if (offset > bytes->size() || size > bytes->size() - offset) return false;
    std::memcpy(buffer, bytes->data() + offset, size);
    return true;
}

// Opens the WAD at PATH and reads its directory; a WAD of at most
// whole_below bytes is read whole, in one read, and read from memory after.
bool read_wad(const std::string& path, wad* w, unsigned long long whole_below, std::string* error) {
    w->path = path;
    wad_directory directory;
    if (!open_wad_file(path, &w->input, error)) return false;
    if (w->input.size <= whole_below) {
        w->bytes.resize(static_cast<size_t>(w->input.size));
        if (!w->bytes.empty() && !w->input.read(w->input.file, 0, w->bytes.data(),
                                                static_cast<unsigned>(w->bytes.size()))) {
            *error = "cannot read " + path;
            return false;
        }
        close_wad_file(&w->input);
        w->input.read = read_memory;
        w->input.file = &w->bytes;
    }
    if (!read_wad_directory(w->input, &directory, error)) return false;
    // DeuTex counts a WAD's entries in 16 bits, and reads none of no lumps.
    if (directory.entries.empty()) {
        *error = path + " holds no lumps";
        return false;
    }
    if (directory.entries.size() > static_cast<size_t>(wad_lump_ceiling)) {
        *error = path + " holds more lumps than DeuTex counts (32,767)";
        return false;
    }
    w->dir.reserve(directory.entries.size());
    for (const wad_entry& e : directory.entries)
        w->dir.push_back({normalised(e.name), e.offset, e.size});
    return true;
}

// The planned file's header and directory, for check_built_wad.
struct planned {
    const std::vector<unsigned char>* head;  // header then directory
    unsigned long long directory_at;
};

bool read_planned(void* file, unsigned long long offset, unsigned char* buffer, unsigned size) {
    const planned* p = static_cast<const planned*>(file);
    unsigned long long from;
    if (offset + size <= wad_header_size)
        from = offset;
    else if (offset >= p->directory_at)
        from = wad_header_size + (offset - p->directory_at);
    else
        return false;
    if (from + size > p->head->size()) return false;
    std::memcpy(buffer, p->head->data() + from, size);
    return true;
}

// Gathers the output into pieces of a window and hands each full one to the
// writer; reads each input through a read-ahead block of its own.
class emitter {
  public:
    static constexpr size_t window_size = 64 * 1024;

    emitter(wad_write_function write, void* out) : write_(write), out_(out) {
        window_.reserve(window_size);
    }

    void bytes(const unsigned char* data, size_t size) {
        while (size > 0) {
            const size_t now = std::min(size, window_size - window_.size());
            window_.insert(window_.end(), data, data + now);
            data += now;
            size -= now;
            if (window_.size() == window_size) flush();
        }
    }

    void lump(const wad& w, int which, unsigned long offset, unsigned long size) {
        block& b = blocks_[which];
        while (size > 0) {
            if (offset < b.at || offset >= b.at + b.data.size()) {
                const unsigned long long left = w.input.size - offset;
                b.data.resize(static_cast<size_t>(std::min<unsigned long long>(left, window_size)));
                b.at = offset;
                if (!w.input.read(w.input.file, offset, b.data.data(), unsigned(b.data.size())))
                    throw stopped{"cannot read " + w.path};
            }
            const size_t there = static_cast<size_t>(b.at + b.data.size() - offset);
            const size_t now = std::min<size_t>(size, there);
            bytes(b.data.data() + (offset - b.at), now);
            offset += now;
            size -= now;
        }
    }

    void flush() {
        if (!window_.empty() && !write_(out_, window_.data(), window_.size()))
            throw stopped{"cannot write the merge"};
        window_.clear();
    }

  private:
    struct block {
        unsigned long long at = 0;
        std::vector<unsigned char> data;
    };
    wad_write_function write_;
    void* out_;
    std::vector<unsigned char> window_;
    block blocks_[2];
};

void put32(unsigned char* at, size_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool append_to_vector(void* out, const unsigned char* data, size_t size) {
    auto* v = static_cast<std::vector<unsigned char>*>(out);
    v->insert(v->end(), data, data + size);
    return true;
}

bool write_to_stream(void* out, const unsigned char* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(out)) == size;
}

}  // namespace

bool write_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        wad_write_function write, void* out, std::string* error) {
    wad inputs[2];
    struct closer {
        wad* inputs;
        ~closer() {
            for (int i = 0; i < 2; ++i)
                if (inputs[i].input.read != read_memory) close_wad_file(&inputs[i].input);
        }
    } close_inputs{inputs};
    wad& iwad = inputs[0];
    wad& addon = inputs[1];
    // The add-on's lumps are all looked at and nearly all copied: it is read
    // whole when it is not large. Of the IWAD only the directory and the
    // sprites are read.
    if (!read_wad(iwad_path, &iwad, 0, error) || !read_wad(addon_path, &addon, 16 << 20, error))
        return false;
    try {
        const long iwad_pnames = iwad.find("PNAMES");
        if (iwad_pnames < 0) throw stopped{iwad_path + " has no PNAMES: it is no DOOM II IWAD"};
        std::vector<unsigned char> pnames_data;
        read_start(iwad, size_t(iwad_pnames), iwad.dir[size_t(iwad_pnames)].size, &pnames_data);

        const identification iwad_kinds(iwad, false, nullptr);
        // The add-on's PNAMES, or the IWAD's where it has none, is read only
        // when the add-on's entries are identified.
        std::vector<name8> patch_names;
        if (addon.find("PNAMES") < 0)
            patch_names = identification::read_patch_names(pnames_data, iwad_path);
        const identification addon_kinds(addon, true, &patch_names);
        refuse_unsortable(iwad, iwad_kinds.ids());
        refuse_unsortable(addon, addon_kinds.ids());
        const list order = merge(iwad, iwad_kinds.ids(), addon, addon_kinds.ids());

        std::vector<pwad_lump> lumps(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            lumps[k].name = order[k].name.text();
            lumps[k].size = order[k].size;
        }
        const pwad_layout layout = lay_out_pwad(lumps);
        // A WAD's offsets are signed 32-bit numbers: a larger file cannot be
        // written.
        if (layout.size > 0x7fffffffUL)
            throw stopped{"the merge of " + iwad_path + " and " + addon_path +
                          " would be larger than a WAD can be (2 GB)"};

        // The header and the directory, checked as a later run checks them.
        std::vector<unsigned char> head(wad_header_size + order.size() * wad_entry_size);
        std::memcpy(head.data(), "PWAD", 4);
        put32(&head[4], order.size());
        put32(&head[8], layout.directory);
        for (size_t k = 0; k < order.size(); ++k) {
            unsigned char* e = &head[wad_header_size + k * wad_entry_size];
            put32(e, layout.offsets[k]);
            put32(e + 4, order[k].size);
            std::memcpy(e + 8, order[k].name.c, 8);
        }
        planned plan{&head, layout.directory};
        unsigned char check_buffer[4096];
        if (check_built_wad(layout.size, read_planned, &plan, check_buffer, sizeof check_buffer) !=
            wad_verdict_whole)
            throw stopped{"what DeuTex builds from " + addon_path +
                          " is no whole sprite build (a sprite or flat section that does not pair "
                          "up, or an entry in it of a size no sprite or flat has), which a later "
                          "run would not trust"};

        emitter e(write, out);
        e.bytes(head.data(), wad_header_size);
        static const unsigned char padding[3] = {0x00, 0x24, 0x06};
        for (size_t k = 0; k < order.size(); ++k) {
            const placed& p = order[k];
            if (p.size == 0) continue;
            e.lump(inputs[p.from], p.from, p.offset, p.size);
            e.bytes(padding, (4 - p.size % 4) % 4);
        }
        e.bytes(head.data() + wad_header_size, head.size() - wad_header_size);
        e.flush();
    } catch (const stopped& s) {
        *error = s.why;
        return false;
    }
    return true;
}

bool build_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        std::vector<unsigned char>* built, std::string* error) {
    built->clear();
    if (write_sprite_merge(iwad_path, addon_path, append_to_vector, built, error)) return true;
    built->clear();
    return false;
}

bool save_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                       const std::string& out_path, std::string* error) {
    std::FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out) {
        *error = "cannot create " + out_path;
        return false;
    }
    // Each piece goes to the file in one write.
    std::setvbuf(out, nullptr, _IONBF, 0);
    const bool built = write_sprite_merge(iwad_path, addon_path, write_to_stream, out, error);
    if (std::fclose(out) != 0 && built) {
        *error = "cannot write " + out_path;
        return false;
    }
    return built;
}
