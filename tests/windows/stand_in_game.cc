// A stand-in for DOOM2.EXE in runs of the Windows build, and for the
// DOOM2.exe adapter that takes its place: prints the arguments it got and
// leaves them, one a line, in GAME.LOG, and its own path in RAN.LOG, so
// that a test sees that the game was started, which one and how. With
// STAND_IN_GAME_WAIT_FOR=NAME in the environment, it then waits for a file
// NAME to appear (a minute at most) before it ends.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ran_log.h"

int main(int argc, char** argv) {
    note_own_path();
    std::FILE* log = std::fopen("GAME.LOG", "w");
    std::printf("stand-in game:");
    for (int i = 1; i < argc; ++i) {
        std::printf(" %s", argv[i]);
        if (log != nullptr) std::fprintf(log, "%s\n", argv[i]);
    }
    std::printf("\n");
    std::fflush(stdout);
    if (log == nullptr || std::fclose(log) != 0) return 1;
    if (const char* wait_for = std::getenv("STAND_IN_GAME_WAIT_FOR")) {
        for (int waited = 0; GetFileAttributesA(wait_for) == INVALID_FILE_ATTRIBUTES && waited < 3000;
             ++waited)
            Sleep(20);
    }
    return 0;
}
