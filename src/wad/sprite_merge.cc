#include "wad/sprite_merge.h"

bool build_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        std::vector<unsigned char>* built, std::string* error) {
    (void)iwad_path;
    (void)addon_path;
    built->clear();
    *error = "the sprite merge is not built yet";
    return false;
}
