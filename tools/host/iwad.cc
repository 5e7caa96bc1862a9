// The IWAD the adapters give their program, and the names of WAD files.

#include <string>

#include "adapter.h"

std::string find_iwad() {
    std::string entry;
    if (!resolve_name("DOOM2.WAD", &entry))
        fail(status_missing_file, "no DOOM2.WAD (in any case) in " + current_directory() +
                                      ": the Doom II IWAD must be there");
    check_input(entry, true);
    return entry;
}

bool has_wad_extension(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] == 'w' || tail[1] == 'W') &&
           (tail[2] == 'a' || tail[2] == 'A') && (tail[3] == 'd' || tail[3] == 'D');
}
