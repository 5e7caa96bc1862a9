// The environment the commands run with: the program's own, with the
// adapters' directory first on PATH when they are installed beside the
// launcher, so that deusf and DOOM2 need not be on everyone's PATH. The
// program's own environment is never changed.
#pragma once

#include <cstddef>

// Writes into DIRECTORY (SIZE bytes) the adapters' directory for a launcher
// at this path (a real path, as /proc/self/exe gives it). Returns 1; or 0
// when there is no such directory, PATH cannot hold its name or DIRECTORY
// cannot. DIRECTORY may be LAUNCHER itself.
int adapter_directory_for(const char* launcher, char* directory, std::size_t size);

// The entry "PATH=..." for the commands: the directory first, then PATH as
// it is, empty entries and all (the system's default search path when PATH
// is not set). In storage from malloc; null when there is none.
char* command_search_path(const char* directory, const char* path);

// The environment for the commands, for execve; built at the first call.
char* const* command_environment();
