// A stand-in for DOOM2.EXE in runs of the Windows build, and for the
// DOOM2.exe adapter that takes its place: prints the arguments it got and
// leaves them, one a line, in GAME.LOG, and its own path in RAN.LOG, so
// that a test sees that the game was started, which one and how.

#include <cstdio>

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
    if (log == nullptr || std::fclose(log) != 0) return 1;
    return 0;
}
