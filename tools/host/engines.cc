// Which DOOM engine DOOM2 runs, and what it gives the engine.

#include <cstdlib>
#include <string>
#include <vector>

#include "adapter.h"

std::string find_engine(const std::vector<std::string>& engines, std::string* name) {
    const char* chosen = std::getenv("BALEMIRE_ENGINE");
    if (chosen != nullptr && chosen[0] != '\0') {
        const std::string engine = find_program(chosen);
        // A path is taken as it is; a bare name is looked for.
        const bool path = base_of(chosen) != chosen;
        if (engine.empty())
            fail(status_missing_program,
                 std::string("BALEMIRE_ENGINE is ") + chosen +
                     (path ? ", and no such program file exists"
                           : ", and no such program is on " + search_places()));
        *name = base_of(engine);
        return engine;
    }
    for (const std::string& candidate : engines) {
        const std::string engine = find_program(candidate);
        if (!engine.empty()) {
            *name = candidate;
            return engine;
        }
    }
    return "";
}

std::vector<std::string> game_arguments(int argc, char** argv) {
    // Options pass as they are (engines read option names without regard to
    // case); any other argument that names an existing file becomes that
    // file's name, once it is known to be a file (a whole WAD when it is
    // named *.wad).
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string entry;
        if (argv[i][0] != '-' && argv[i][0] != '+' && resolve_name(argv[i], &entry)) {
            check_input(entry, has_wad_extension(entry));
            arguments.push_back(entry);
        } else {
            arguments.push_back(argv[i]);
        }
    }
    return arguments;
}
