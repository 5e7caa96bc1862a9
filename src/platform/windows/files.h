// What the Windows host's other parts need of its files in the game
// directory: telling a file of the directory's own from a link there.
#pragma once

#include <windows.h>

// Whether ATTRIBUTES are those of a directory or of a link (a reparse
// point): no file that the launcher makes or removes.
inline bool is_directory_or_link(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// Whether FILE, opened by NAME in the current directory, holds that entry
// itself. On Windows a link is a reparse point, which is opened as itself
// where the open asks so; under Wine a Unix symbolic link is none and is
// followed whatever the open asks, and then FILE holds what it leads to,
// maybe outside the game directory, and writing, emptying or deleting
// through FILE would reach that.
bool is_entry_here(HANDLE file, const char* name);
