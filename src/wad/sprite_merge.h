// The sprite WAD the add-on's installation builds: what DeuTex builds with
// `deutex -doom2 IWAD_DIR -sprite -add ADDON OUT`, made here without DeuTex.
#pragma once

#include <string>
#include <vector>

// Builds in *BUILT the PWAD holding the sprites of the IWAD at IWAD_PATH, with
// the sprites of the PWAD at ADDON_PATH in place of those of the same name
// and its new ones added, and the add-on's own flats between FF_START and
// F_END. Both inputs must be whole WADs. Returns false with a sentence in
// *ERROR (naming the file and what is wrong with it) when an input cannot
// be read or is not a whole WAD; *BUILT is then left empty.
bool build_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        std::vector<unsigned char>* built, std::string* error);
