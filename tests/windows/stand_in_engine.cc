// A stand-in for a Windows DOOM engine, for the runs of DOOM2.exe: loads
// what it is given as an engine would, the IWAD (-iwad) and every file after
// -file, each a whole WAD, and reads every lump's data. Leaves in ENGINE.LOG
// the arguments it got, one a line (its own name first), then for each WAD
//   loaded NAME: L lumps, S sprites, F flats, data XXXXXXXX
// (the sprites between S_START or SS_START and S_END or SS_END, the flats
// between F_START or FF_START and F_END or FF_END, markers not counted; the
// FNV-1a hash of all lumps' data), and prints those lines too. A file that
// is not a whole WAD ends it with status 2 and a line that says so; else it
// exits with the status STAND_IN_ENGINE_STATUS gives (0 when unset).
//
// Written apart from the project's WAD library, so that the tests that
// compare its counts with the library's compare two readers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct lump {
    std::string name;  // upper case
    unsigned long offset, size;
};

unsigned long number(const unsigned char* bytes) {
    return bytes[0] | static_cast<unsigned long>(bytes[1]) << 8 |
           static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
}

bool read_at(std::FILE* file, unsigned long offset, void* to, size_t size) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(to, 1, size, file) == size;
}

bool ends_with(const std::string& name, const char* end) {
    const size_t length = std::strlen(end);
    return name.size() >= length && name.compare(name.size() - length, length, end) == 0;
}

bool is_marker(const std::string& name) { return ends_with(name, "_START") || ends_with(name, "_END"); }

struct counts {
    unsigned long lumps = 0, sprites = 0, flats = 0;
    std::uint32_t checksum = 2166136261u;  // FNV-1a over every lump's data, in directory order
};

// Reads PATH's header, directory and every lump's data. Returns an empty
// string, or why PATH is not a whole WAD.
std::string load(const char* path, counts* found) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::string("cannot open ") + path;
    std::string problem;
    unsigned char header[12];
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 12 || !read_at(file, 0, header, 12) ||
        (std::memcmp(header, "IWAD", 4) != 0 && std::memcmp(header, "PWAD", 4) != 0))
        problem = "no WAD header";
    std::vector<lump> lumps;
    if (problem.empty()) {
        const unsigned long long count = number(header + 4), at = number(header + 8);
        std::vector<unsigned char> directory;
        if (count >= 0x80000000ULL || at + count * 16 > static_cast<unsigned long long>(size)) {
            problem = "its directory is not inside the file";
        } else {
            directory.resize(count * 16);
            if (!read_at(file, at, directory.data(), directory.size())) problem = "cannot read its directory";
        }
        for (unsigned long long i = 0; problem.empty() && i < count; ++i) {
            const unsigned char* entry = directory.data() + 16 * i;
            lump l;
            l.offset = number(entry);
            l.size = number(entry + 4);
            for (int c = 8; c < 16 && entry[c] != '\0'; ++c)
                l.name += static_cast<char>(entry[c] >= 'a' && entry[c] <= 'z' ? entry[c] - 'a' + 'A' : entry[c]);
            if (static_cast<unsigned long long>(l.offset) + l.size > static_cast<unsigned long long>(size))
                problem = "lump " + l.name + " is not inside the file";
            lumps.push_back(l);
        }
    }
    bool in_sprites = false, in_flats = false;
    std::vector<unsigned char> data;
    for (size_t i = 0; problem.empty() && i < lumps.size(); ++i) {
        const lump& l = lumps[i];
        data.resize(l.size);
        if (l.size > 0 && !read_at(file, l.offset, data.data(), l.size)) {
            problem = "cannot read lump " + l.name;
            break;
        }
        for (unsigned char byte : data) found->checksum = (found->checksum ^ byte) * 16777619u;
        ++found->lumps;
        if (l.name == "S_START" || l.name == "SS_START") in_sprites = true;
        else if (l.name == "S_END" || l.name == "SS_END") in_sprites = false;
        else if (l.name == "F_START" || l.name == "FF_START") in_flats = true;
        else if (l.name == "F_END" || l.name == "FF_END") in_flats = false;
        else if (!is_marker(l.name) && in_sprites) ++found->sprites;
        else if (!is_marker(l.name) && in_flats) ++found->flats;
    }
    std::fclose(file);
    return problem;
}

bool option_is(const char* argument, const char* option) {
    for (; *option != '\0'; ++argument, ++option)
        if (*argument == '\0' || (*argument | 0x20) != *option) return false;
    return *argument == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* log = std::fopen("ENGINE.LOG", "wb");
    if (log == nullptr) return 100;
    const char* name = std::strrchr(argv[0], '\\');
    std::fprintf(log, "%s\n", name != nullptr ? name + 1 : argv[0]);
    for (int i = 1; i < argc; ++i) std::fprintf(log, "%s\n", argv[i]);

    std::vector<const char*> wads;
    bool in_files = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            in_files = option_is(argv[i], "-file");
            if (option_is(argv[i], "-iwad") && i + 1 < argc) wads.push_back(argv[++i]);
        } else if (in_files) {
            wads.push_back(argv[i]);
        }
    }
    int status = 0;
    for (const char* wad : wads) {
        counts found;
        const std::string problem = load(wad, &found);
        char line[512];
        if (problem.empty())
            std::snprintf(line, sizeof line, "loaded %s: %lu lumps, %lu sprites, %lu flats, data %08lx",
                          wad, found.lumps, found.sprites, found.flats,
                          static_cast<unsigned long>(found.checksum));
        else
            std::snprintf(line, sizeof line, "%s is not a whole WAD: %s", wad, problem.c_str());
        std::fprintf(log, "%s\n", line);
        std::fprintf(problem.empty() ? stdout : stderr, "engine: %s\n", line);
        if (!problem.empty()) {
            status = 2;
            break;
        }
    }
    if (std::fclose(log) != 0) return 100;
    if (status != 0) return status;
    const char* wanted = std::getenv("STAND_IN_ENGINE_STATUS");
    return wanted != nullptr ? std::atoi(wanted) : 0;
}
