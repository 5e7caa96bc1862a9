// A stand-in for DOOM2.EXE in runs of the Windows build: prints the
// arguments it got and leaves them, one a line, in GAME.LOG, so that a test
// sees that the game was started and how.

#include <cstdio>

int main(int argc, char** argv) {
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
