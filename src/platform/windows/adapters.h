// The adapters: Windows programs installed in adapters\ beside the
// launcher that stand in for the game directory's DOS programs of the same
// names (deusf.exe for DEUSF.EXE, DOOM2.exe for DOOM2.EXE).
#pragma once

#include <windows.h>

#include <string>

// The full path of the adapter for the program that LINE starts (its first
// word), or an empty string when none is installed. *REST is set to the
// rest of the line, from the blank after that word.
std::wstring adapter_for(const char* line, const char** rest);

// The launcher's environment for a command that an adapter runs: the
// adapters' directory first on PATH and NoDefaultCurrentDirectoryInExePath
// set, everything else as it is. A block for CreateProcessW with
// CREATE_UNICODE_ENVIRONMENT.
std::wstring environment_with_adapters(const std::wstring& directory);
