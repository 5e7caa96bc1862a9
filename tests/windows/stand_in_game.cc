// A stand-in for DOOM2.EXE in runs of the Windows build, and for the
// DOOM2.exe adapter that takes its place: prints the arguments it got and
// leaves them, one a line, in GAME.LOG, and its own path in RAN.LOG, so
// that a test sees that the game was started, which one and how. With
// STAND_IN_GAME_LINES=N it prints "game line 1" to "game line N" instead,
// and with STAND_IN_GAME_LAST_OPEN set the last of them without a line end,
// as a game that prints its log on the console does. With
// STAND_IN_GAME_HOLD=NAME it waits, once it has left GAME.LOG, for a file
// NAME to appear before it prints, so that a test can read the screen it
// was started on.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ran_log.h"

int main(int argc, char** argv) {
    note_own_path();
    std::FILE* log = std::fopen("GAME.LOG", "w");
    for (int i = 1; i < argc; ++i)
        if (log != nullptr) std::fprintf(log, "%s\n", argv[i]);
    if (log != nullptr) std::fflush(log);
    if (const char* hold = std::getenv("STAND_IN_GAME_HOLD"))
        while (GetFileAttributesA(hold) == INVALID_FILE_ATTRIBUTES) Sleep(10);
    if (const char* lines = std::getenv("STAND_IN_GAME_LINES")) {
        const int count = std::atoi(lines);
        const bool last_open = std::getenv("STAND_IN_GAME_LAST_OPEN") != nullptr;
        for (int i = 1; i <= count; ++i)
            std::printf(i == count && last_open ? "game line %d" : "game line %d\n", i);
    } else {
        std::printf("stand-in game:");
        for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
        std::printf("\n");
    }
    if (log == nullptr || std::fclose(log) != 0) return 1;
    return 0;
}
