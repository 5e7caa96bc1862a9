// DOOM2.exe: DOOM2.EXE's command line on top of a Windows DOOM engine.
//
// Runs the engine BALEMIRE_ENGINE names, or else the first of
// chocolate-doom.exe, crispy-doom.exe, dsda-doom.exe, gzdoom.exe and
// prboom-plus.exe on PATH, beside the adapters or beside balemire.exe, with
// the DOOM2.WAD of the current directory as the IWAD and the arguments given
// (`-FILE BALEM_FX.WAD BALEMIRE.WAD`), once the IWAD and every *.wad given
// are known to be whole WADs in regular files. Waits for the engine and
// exits with its status.

#include <string>
#include <vector>

#include "adapter.h"
#include "common/ascii.h"

namespace {

// The files after -file must be there: the engine would only say so in a
// window of its own, or not at all.
void refuse_missing_files(int argc, char** argv) {
    bool in_files = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' || argv[i][0] == '+') {
            in_files = equal_ignoring_ascii_case(argv[i], "-file");
            continue;
        }
        std::string entry;
        if (in_files && !resolve_name(argv[i], &entry))
            fail(status_missing_file, std::string(argv[i]) + ": no such file in " + current_directory());
    }
}

}  // namespace

int main(int argc, char** argv) {
    set_adapter_name("DOOM2");
    catch_stop_signals();
    const std::vector<std::string> engines = {"chocolate-doom.exe", "crispy-doom.exe",
                                              "dsda-doom.exe", "gzdoom.exe", "prboom-plus.exe"};
    std::string engine_name;
    const std::string engine = find_engine(engines, &engine_name);
    if (engine.empty())
        fail(status_missing_program,
             "no DOOM engine found: none of chocolate-doom.exe, crispy-doom.exe, dsda-doom.exe, "
             "gzdoom.exe, prboom-plus.exe on " + search_places() +
                 " (install one, e.g. Chocolate Doom, with its DLLs in its own folder, and put that"
                 " folder on PATH or set BALEMIRE_ENGINE to its .exe)");
    const std::string iwad = find_iwad();
    refuse_missing_files(argc, argv);
    std::vector<std::string> command = {engine, "-iwad", iwad};
    const std::vector<std::string> arguments = game_arguments(argc, argv);
    command.insert(command.end(), arguments.begin(), arguments.end());
    finish(run_program(engine, command));
}
