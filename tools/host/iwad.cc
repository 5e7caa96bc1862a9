// The IWAD the adapters give their program, the names of WAD files, and
// what a WAD given or built must be.

#include <string>

#include "adapter.h"
#include "common/ascii.h"

std::string find_iwad() {
    std::string entry;
    if (!resolve_name("DOOM2.WAD", &entry))
        fail(status_missing_file, "no DOOM2.WAD (in any case) in " + current_directory() +
                                      ": the Doom II IWAD must be there");
    check_input(entry, true);
    return entry;
}

bool has_wad_extension(const std::string& name) {
    return name.size() >= 4 && equal_ignoring_ascii_case(name.c_str() + name.size() - 4, ".wad");
}

wad_verdict judge_wad(unsigned long long file_size, wad_read_function read, void* file,
                      built_kind kind, std::string* problem) {
    // Big enough for the directory of an IWAD in one read.
    static unsigned char directory_piece[64 * 1024];
    const auto check = kind == built_sprite_build ? check_built_wad : check_whole_wad;
    const wad_verdict verdict =
        check(file_size, read, file, directory_piece, sizeof directory_piece);
    if (verdict == wad_verdict_not_whole)
        *problem = kind == built_sprite_build
                       ? "is not a whole sprite build (cut short, no PWAD of lumps, or its "
                         "sprite or flat section broken)"
                       : "is not a whole WAD (cut short, or no WAD at all)";
    return verdict;
}
