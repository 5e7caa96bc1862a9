// The sprite WAD the add-on's installation builds: what DeuTex builds with
// `deutex -doom2 IWAD_DIR -sprite -add ADDON OUT`, made here without DeuTex.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Takes the next SIZE bytes of the file being written; false when they
// cannot be written.
using wad_write_function = bool (*)(void* out, const unsigned char* data, std::size_t size);

// Writes through WRITE, in order and in pieces of at most 64 KiB, the PWAD
// that DeuTex builds from the IWAD at IWAD_PATH and the add-on at ADDON_PATH:
// the IWAD's sprites with the add-on's in place of those of the same name and
// its new ones added, and the add-on's other lumps, levels, patches and flats
// as DeuTex sorts them. Both inputs must be whole WADs. Returns false with a
// sentence in *ERROR (naming the file and what is wrong with it) when an
// input cannot be read or is no whole WAD, when DeuTex would build nothing
// from it (an IWAD without PNAMES, an add-on without lumps, entries DeuTex
// cannot sort), when what it would build is no whole sprite build
// (check_built_wad: a sprite section left open, say) or too big for a WAD,
// or when WRITE fails; nothing is written in the first cases.
bool write_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        wad_write_function write, void* out, std::string* error);

// The same merge into *BUILT (left empty when it fails).
bool build_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                        std::vector<unsigned char>* built, std::string* error);

// The same merge into a new file at OUT_PATH (what is written when it fails
// is left for the caller to remove).
bool save_sprite_merge(const std::string& iwad_path, const std::string& addon_path,
                       const std::string& out_path, std::string* error);
