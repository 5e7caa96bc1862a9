// What only the Windows adapters have.
#pragma once

#include <string>

// Puts BUILT (a file in a private directory beside TARGET) in place as
// TARGET, whole or not at all: when WAD, one that is not a whole WAD is
// refused with a message and nothing is renamed; the file is flushed to the
// disk before the rename, and the directory after it, so that a power cut
// leaves either the old state or the whole new file.
void put_in_place(const std::string& built, const std::string& target, bool wad);
