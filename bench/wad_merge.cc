// The library's sprite merge as a program, for the benchmark to time as it
// times DeuTex: builds the merge of IWAD and ADDON and writes it to OUT.
//   wad_merge IWAD ADDON OUT

#include <cstdio>
#include <string>

#include "wad/sprite_merge.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: wad_merge IWAD ADDON OUT\n");
        return 2;
    }
    std::string error;
    if (!save_sprite_merge(argv[1], argv[2], argv[3], &error)) {
        std::fprintf(stderr, "wad_merge: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
