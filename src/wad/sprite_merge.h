// The sprite WAD the add-on's installation builds: what DeuTex builds with
// `deutex -doom2 IWAD_DIR -sprite -add ADDON OUT`, made here without DeuTex.
#pragma once

#include <string>
#include <vector>

// Builds in *BUILT the PWAD holding the sprites of the IWAD at IWAD_PATH, with
// the sprites of the PWAD at ADDON_PATH in place of those of the same name
// and its new ones added, and the add-on's own flats between its own flat
// markers (upper case). Both inputs must be whole WADs. Returns false with a
// sentence in *ERROR (naming the file and what is wrong with it) when an
// input cannot be read or is not a whole WAD, or holds what DeuTex would
// build otherwise (an add-on without lumps, with levels, patches or
// textures, or with sections it cannot tell; an IWAD without PNAMES or
// sprites), or when the result would be too big for a WAD; *BUILT is then
// left empty.
bool build_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        std::vector<unsigned char>* built, std::string* error);
