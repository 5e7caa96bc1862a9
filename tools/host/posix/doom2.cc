// DOOM2: DOOM2.EXE's command line on top of a DOOM engine of this system.
//
// Runs the engine BALEMIRE_ENGINE names, or else the first engine found of
// those Debian ships (chocolate-doom, crispy-doom, dsda-doom, and
// prboom-plus where a program of that name exists), with the DOOM2.WAD of
// the current directory as the IWAD, and passes the arguments on (e.g.
// `-FILE BALEM_FX.WAD BALEMIRE.WAD`), each one that names an existing file
// resolved by the one name rule (names.h), as DOS did. The IWAD and every
// *.wad given must be whole WADs in regular files.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the engine runs
// on SDL's dummy video and audio drivers, without sound or music, and plays
// the IWAD's first demo as a timed demo, so it ends by itself after loading
// the files. The adapter becomes the engine (exec), except where the engine
// needs the demo as a file: then it waits, and removes the file afterwards.
//
// Exits with the engine's status.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/write_fully.h"
#include "posix/held.h"
#include "wad/wad_file.h"
#include "wad/wad_read.h"

namespace {

const std::vector<std::string> engines = {"chocolate-doom", "crispy-doom", "dsda-doom",
                                          "prboom-plus"};

// Engines that take a demo only as a file, never as a lump name.
bool wants_demo_file(const std::string& engine) {
    return engine == "dsda-doom" || engine == "prboom-plus";
}

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Writes the IWAD's DEMO1 lump into a file of a scratch directory, for the
// engines that want one, and returns its path.
std::string write_demo_file(const std::string& iwad) {
    wad_input input;
    std::string demo, error;
    const bool read =
        open_wad_file(absolute(iwad), &input, &error) && read_wad_lump(input, "DEMO1", &demo, &error);
    close_wad_file(&input);
    if (!read) fail(status_failure, error + ": no demo to play without a display");
    // Made through the directory's descriptor: where the scratch directory
    // had to be made in the game directory, its name may be swapped.
    const held_directory scratch = held_private_directory(make_scratch_directory());
    const std::string path = scratch.path + "/demo1.lmp";
    int descriptor = openat(scratch.descriptor, "demo1.lmp",
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 || !write_fully(descriptor, demo.data(), demo.size()) ||
        close(descriptor) != 0)
        fail(status_failure, "cannot write the demo to " + path + ": " + std::strerror(errno));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    set_adapter_name("DOOM2");
    catch_stop_signals();

    std::string engine_name;
    const std::string engine = find_engine(engines, &engine_name);
    if (engine.empty())
        fail(status_missing_program,
             "no DOOM engine found: none of chocolate-doom, crispy-doom, dsda-doom, prboom-plus on " +
                 search_places() + " (on Debian: apt-get install chocolate-doom)");
    const std::string iwad = find_iwad();

    std::vector<std::string> command = {engine, "-iwad", iwad};
    const std::vector<std::string> arguments = game_arguments(argc, argv);
    command.insert(command.end(), arguments.begin(), arguments.end());

    if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) exec_program(engine, command);

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    say("no display: running " + engine_name + " headless with a timed demo");
    command.insert(command.end(), {"-nosound", "-nomusic", "-timedemo"});
    if (!wants_demo_file(engine_name)) {
        command.insert(command.end(), {"demo1", "-nodraw"});
        exec_program(engine, command);
    }
    command.insert(command.end(), {write_demo_file(iwad), "-nodraw"});
    finish(run_program(engine, command));
}
