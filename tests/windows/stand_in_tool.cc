// A stand-in for the sprite tool DEUSF.EXE in runs of the Windows build, and
// for the deusf.exe adapter that takes its place. Run as
// "deusf -sprite -add IN.WAD OUT.WAD", it adds its arguments to DEUSF.LOG,
// leaves the start of PATH and NoDefaultCurrentDirectoryInExePath in
// ENVIRONMENT.LOG and its own path in RAN.LOG, and writes OUT.WAD as the
// smallest sprite build (smallest_build.h). With STAND_IN_TOOL_STATUS=N
// in the environment it fails halfway instead, as the real tool can: it
// leaves OUT.WAD with only part of a header and exits with N. With
// STAND_IN_TOOL_WAIT_FOR=NAME, it writes that part and waits for a file NAME
// to appear before it goes on (counting in the file STAND_IN_TOOL_BEAT
// names, when set). With STAND_IN_TOOL_IGNORES_CTRL_C set, Ctrl-C and
// Ctrl-Break do not end it. With STAND_IN_TOOL_TALK set it says a line on
// its standard output and one on its standard error first (the texts of
// scenarios.h); with STAND_IN_TOOL_BUILDS=0 it builds nothing and ends
// with 0, as a tool that found nothing to do. With STAND_IN_TOOL_HOLD=NAME
// it waits, once it has left its logs, for a file NAME to appear before it
// does anything else, so that a test can read the screen it was started on.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ran_log.h"
#include "smallest_build.h"

namespace {

BOOL WINAPI carry_on(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("STAND_IN_TOOL_IGNORES_CTRL_C") != nullptr) SetConsoleCtrlHandler(carry_on, TRUE);
    std::FILE* log = std::fopen("DEUSF.LOG", "a");
    if (log != nullptr) {
        for (int i = 1; i < argc; ++i) std::fprintf(log, "%s\n", argv[i]);
        std::fclose(log);
    }
    if (std::FILE* environment = std::fopen("ENVIRONMENT.LOG", "w")) {
        const char* path = std::getenv("PATH");
        const std::string first = path == nullptr ? "" : std::string(path).substr(0, std::string(path).find(';'));
        const char* no_default = std::getenv("NoDefaultCurrentDirectoryInExePath");
        std::fprintf(environment, "%s\n%s\n", first.c_str(), no_default ? no_default : "(unset)");
        std::fclose(environment);
    }
    note_own_path();
    if (const char* hold = std::getenv("STAND_IN_TOOL_HOLD"))
        while (GetFileAttributesA(hold) == INVALID_FILE_ATTRIBUTES) Sleep(10);
    std::printf("stand-in sprite tool\n");
    std::fflush(stdout);
    if (std::getenv("STAND_IN_TOOL_TALK") != nullptr) {
        std::printf("the tool on its standard output\n");
        std::fflush(stdout);
        std::fprintf(stderr, "the tool on its standard error\n");
        std::fflush(stderr);
    }

    if (argc < 2) return 2;
    if (const char* builds = std::getenv("STAND_IN_TOOL_BUILDS"))
        if (std::atoi(builds) == 0) return 0;
    const char* failure = std::getenv("STAND_IN_TOOL_STATUS");
    const char* wait_for = std::getenv("STAND_IN_TOOL_WAIT_FOR");

    const char* const built = smallest_sprite_build;
    const size_t rest = smallest_sprite_build_size - 4;
    std::FILE* wad = std::fopen(argv[argc - 1], "wb");
    if (wad == nullptr) return 3;
    bool written = std::fwrite(built, 1, 4, wad) == 4;
    if (wait_for != nullptr) {
        std::fflush(wad);
        // STAND_IN_TOOL_BEAT names a file that counts on while it waits,
        // so that a test can tell a tool still waiting from one that was
        // ended.
        const char* beat_file = std::getenv("STAND_IN_TOOL_BEAT");
        for (unsigned long beat = 0; GetFileAttributesA(wait_for) == INVALID_FILE_ATTRIBUTES;
             ++beat) {
            if (beat_file != nullptr) {
                if (std::FILE* out = std::fopen(beat_file, "w")) {
                    std::fprintf(out, "%lu\n", beat);
                    std::fclose(out);
                }
            }
            Sleep(20);
        }
    }
    if (failure == nullptr)
        written = written && std::fwrite(built + 4, 1, rest, wad) == rest;
    if (std::fclose(wad) != 0 || !written) return 3;
    return failure != nullptr ? std::atoi(failure) : 0;
}
