// The environment the commands run with: the program's own, with the
// adapters' directory first on PATH when they are installed beside the
// launcher, so that deusf and DOOM2 need not be on everyone's PATH. The
// program's own environment is never changed.
#pragma once

#include <string>

// The adapters' directory for a launcher at this path (a real path, as
// /proc/self/exe gives it), or "" when there is no such directory or PATH
// cannot hold its name.
std::string adapter_directory_for(const std::string& launcher);

// PATH for the commands: the directory first, then PATH as it is, empty
// entries and all (the system's default search path when PATH is not set).
std::string command_search_path(const std::string& directory, const char* path);

// The environment for the commands, for execve; built at the first call.
char* const* command_environment();
