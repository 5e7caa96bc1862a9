// What the stand-ins share: each adds its own path to RAN.LOG in the
// current directory, so that a test sees which copy of it ran.
#pragma once

#include <windows.h>

#include <cstdio>

inline void note_own_path() {
    char own[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    if (std::FILE* log = std::fopen("RAN.LOG", "a")) {
        std::fprintf(log, "%s\n", own);
        std::fclose(log);
    }
}
