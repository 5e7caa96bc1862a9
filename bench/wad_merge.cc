// The library's sprite merge as a program, for the benchmark to time as it
// times DeuTex: builds the merge of IWAD and ADDON and writes it to OUT.
//   wad_merge IWAD ADDON OUT

#include <cstdio>
#include <string>
#include <vector>

#include "wad/sprite_merge.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: wad_merge IWAD ADDON OUT\n");
        return 2;
    }
    std::vector<unsigned char> built;
    std::string error;
    if (!build_sprite_merge(argv[1], argv[2], &built, &error)) {
        std::fprintf(stderr, "wad_merge: %s\n", error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(built.data(), 1, built.size(), out) != built.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
