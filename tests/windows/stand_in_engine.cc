// A stand-in for a Windows DOOM engine, for the tests of DOOM2.exe: leaves
// the arguments it got, one a line, in ENGINE.LOG (its own name first) and
// exits with the status STAND_IN_ENGINE_STATUS gives (0 when unset).

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    std::FILE* log = std::fopen("ENGINE.LOG", "wb");
    if (log == nullptr) return 100;
    const char* name = std::strrchr(argv[0], '\\');
    std::fprintf(log, "%s\n", name != nullptr ? name + 1 : argv[0]);
    for (int i = 1; i < argc; ++i) std::fprintf(log, "%s\n", argv[i]);
    if (std::fclose(log) != 0) return 100;
    const char* status = std::getenv("STAND_IN_ENGINE_STATUS");
    return status != nullptr ? std::atoi(status) : 0;
}
