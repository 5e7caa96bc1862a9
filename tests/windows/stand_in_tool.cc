// A stand-in for the sprite tool DEUSF.EXE in runs of the Windows build.
// Run as "deusf -sprite -add IN.WAD OUT.WAD", it leaves its arguments in
// DEUSF.LOG and writes OUT.WAD as a small empty PWAD. When the environment
// variable STAND_IN_TOOL_STATUS is set, it fails halfway instead, as the
// real tool can: it leaves OUT.WAD with only part of a header and exits
// with that status.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::FILE* log = std::fopen("DEUSF.LOG", "w");
    if (log != nullptr) {
        for (int i = 1; i < argc; ++i) std::fprintf(log, "%s\n", argv[i]);
        std::fclose(log);
    }
    std::printf("stand-in sprite tool\n");

    if (argc < 2) return 2;
    const char* failure = std::getenv("STAND_IN_TOOL_STATUS");

    // "PWAD", no lumps, the directory right after the header.
    const unsigned char empty_pwad[12] = {'P', 'W', 'A', 'D', 0, 0, 0, 0, 12, 0, 0, 0};
    const size_t size = failure != nullptr ? 4 : sizeof empty_pwad;
    std::FILE* wad = std::fopen(argv[argc - 1], "wb");
    if (wad == nullptr) return 3;
    bool written = std::fwrite(empty_pwad, 1, size, wad) == size;
    if (std::fclose(wad) != 0 || !written) return 3;
    return failure != nullptr ? std::atoi(failure) : 0;
}
