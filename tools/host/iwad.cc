// The IWAD the adapters give their program, and the names of WAD files.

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
